// The action family registered once per test program, with the ids it was given.
#pragma once
#include <utility>

#include "core/Function_Table.h"
#include "builtins/actions/Function_Action.h"

// The family's ids [first, end).
inline std::pair<int32_t, int32_t> ActionFamilyIds() {
  static const std::pair<int32_t, int32_t> ids = [] {
    const int32_t first = Code_Function_Count();
    Function_Action_Init();
    return std::make_pair(first, Code_Function_Count());
  }();
  return ids;
}

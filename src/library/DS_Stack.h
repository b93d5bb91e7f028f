// The ds stack: slot 0 is the bottom, slot count-1 the top.
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"

class CDS_Stack {
 public:
  CDS_Stack() = default;
  ~CDS_Stack() { Clear(); }
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const ScriptValue* value);
  // Hands the old top to the caller (who releases it); false when empty.
  bool Pop(ScriptValue* out);
  const ScriptValue* Top() const { return m_count > 0 ? &m_values[m_count - 1] : nullptr; }
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  void Clear();
  void Assign(const CDS_Stack* other);

  char* WriteToString() const;
  bool ReadFromString(const char* text);

 private:
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  ScriptValue* m_values = nullptr;
};

#include "platform/window/Window_KeyLayout.h"

#include <array>
#include <cstddef>

namespace {

constexpr size_t kNumbers = 256;

bool IsLetter(int key) { return key >= 'A' && key <= 'Z'; }

int LetterOf(uint32_t character) {
  if (character >= 'a' && character <= 'z') return static_cast<int>(character - 'a' + 'A');
  if (character >= 'A' && character <= 'Z') return static_cast<int>(character);
  return 0;
}

int OemKey(uint32_t character) {
  switch (character) {
    case ';': return 186;
    case '=': case '+': return 187;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case '`': return 192;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '\'': return 222;
    default: return 0;
  }
}

// The OEM codes in the order a key left without a number takes them; after them the codes the
// platform leaves unassigned, so that a layout of many odd keys still gets distinct numbers.
constexpr int kSpareCodes[] = {186, 187, 188, 189, 190, 191, 192, 219, 220, 221, 222, 223, 226, 193, 194, 195,
                               196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211,
                               212, 213, 214, 215, 216, 217, 218};

bool InRange(int key) { return key > 0 && static_cast<size_t>(key) < kNumbers; }

class Numbering {
 public:
  Numbering(std::span<const LayoutKey> keys, std::span<int> numbers) : m_keys(keys), m_numbers(numbers) {
    for (int& n : m_numbers) n = 0;
    m_holder.fill(-1);
  }

  // Gives key i the number when no key has it yet.
  void Take(size_t i, int number) {
    if (m_keys[i].positional == 0 || m_numbers[i] != 0 || !InRange(number) || m_holder[static_cast<size_t>(number)] >= 0)
      return;
    m_numbers[i] = number;
    m_holder[static_cast<size_t>(number)] = static_cast<int>(i);
  }

  bool Taken(int number) const { return InRange(number) && m_holder[static_cast<size_t>(number)] >= 0; }

  // The position's code of the key that took `number`, or 0.
  int PositionOfHolder(int number) const {
    if (!Taken(number)) return 0;
    return m_keys[static_cast<size_t>(m_holder[static_cast<size_t>(number)])].positional;
  }

  // A number for a key whose own was taken: the taker's position, followed while taken.
  int Displaced(size_t i) const {
    int number = m_keys[i].positional;
    for (size_t step = 0; step < m_keys.size() && Taken(number); ++step) number = PositionOfHolder(number);
    if (InRange(number) && !Taken(number)) return number;
    for (int spare : kSpareCodes) {
      if (!Taken(spare)) return spare;
    }
    return 0;
  }

 private:
  std::span<const LayoutKey> m_keys;
  std::span<int> m_numbers;
  std::array<int, kNumbers> m_holder{};
};

}  // namespace

void WindowKeys_LayoutNumbers(std::span<const LayoutKey> keys, std::span<int> numbers) {
  Numbering numbering(keys, numbers.first(keys.size()));
  const size_t count = keys.size();
  for (size_t i = 0; i < count; ++i) numbering.Take(i, LetterOf(keys[i].character));
  for (size_t i = 0; i < count; ++i) {
    if (IsLetter(keys[i].positional) && LetterOf(keys[i].character) == 0) numbering.Take(i, keys[i].positional);
  }
  for (size_t i = 0; i < count; ++i) numbering.Take(i, OemKey(keys[i].character));
  for (size_t i = 0; i < count; ++i) {
    if (!IsLetter(keys[i].positional)) numbering.Take(i, keys[i].positional);
  }
  for (size_t i = 0; i < count; ++i) {
    if (numbers[i] == 0) numbering.Take(i, numbering.Displaced(i));
  }
}

int WindowKeys_KeypadKey(int digitKey, bool digits) {
  if (digits) return digitKey;
  switch (digitKey) {
    case 96: return 45;   // Insert
    case 97: return 35;   // End
    case 98: return 40;   // Down
    case 99: return 34;   // Page Down
    case 100: return 37;  // Left
    case 101: return 12;  // Clear
    case 102: return 39;  // Right
    case 103: return 36;  // Home
    case 104: return 38;  // Up
    case 105: return 33;  // Page Up
    case 110: return 46;  // Delete
    default: return digitKey;
  }
}

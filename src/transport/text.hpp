// Slices of reply text that cannot throw: std::string_view::substr checks
// its start and throws, which would pull the C++ runtime into the library.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

// The part of `text` that starts at `from` and is at most `count` bytes
// long; empty when `from` lies beyond the text, and then still pointing
// just past its end (never null, so that a copy of it is a copy of nothing).
constexpr std::string_view slice(std::string_view text, std::size_t from,
                                 std::size_t count = std::string_view::npos) noexcept {
  if (from >= text.size()) return {text.data() + text.size(), 0};
  const std::size_t left = text.size() - from;
  return {text.data() + from, count < left ? count : left};
}

}  // namespace quorvel

namespace quorvel {

// Whether `text` begins (or ends) with `part`, compared byte by byte: the
// library's own string_view members compare through substr.
constexpr bool starts_with(std::string_view text, std::string_view part) noexcept {
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (text[i] != part[i]) return false;
  }
  return true;
}
constexpr bool starts_with(std::string_view text, char first) noexcept {
  return !text.empty() && text.front() == first;
}
constexpr bool ends_with(std::string_view text, std::string_view part) noexcept {
  return part.size() <= text.size() && starts_with(slice(text, text.size() - part.size()), part);
}
constexpr bool ends_with(std::string_view text, char last) noexcept {
  return !text.empty() && text.back() == last;
}

// Esc: it leaves the module's text phase without sending the message, and
// a module in command state ignores it.
constexpr char kEscape = 27;

// The upper case of an ASCII letter, any other byte as it is (the
// locale's toupper would make the module's commands depend on it).
constexpr char ascii_upper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Whether `text` begins with `prefix`, written in upper case, in either
// case (the module reads a command's name so).
constexpr bool starts_with_nocase(std::string_view text, std::string_view prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_upper(text[i]) != prefix[i]) return false;
  }
  return true;
}

}  // namespace quorvel

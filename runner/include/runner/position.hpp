#pragma once
// A source position recorded where a test or a check is written. The standard library's
// std::source_location serves where it has one; clang with a standard library that lacks its
// builtin (clang 14 with libstdc++ 12) takes the compiler builtins instead, so the public
// headers compile with either.
//
// Inside a macro both record the macro's invocation: g++ the column of the macro's name, clang
// the column of the invocation's closing parenthesis.

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#define INTAKE_RUNNER_STD_SOURCE_LOCATION 1
#else
#define INTAKE_RUNNER_STD_SOURCE_LOCATION 0
#endif

namespace runner {

class SourcePosition {
 public:
  constexpr SourcePosition() noexcept = default;
  constexpr SourcePosition(const char* file, std::uint_least32_t line, std::uint_least32_t column) noexcept
      : file_(file), line_(line), column_(column) {}

#if INTAKE_RUNNER_STD_SOURCE_LOCATION
  // A position taken by the standard library's means converts, so code written for
  // std::source_location keeps working.
  constexpr SourcePosition(const std::source_location& where) noexcept
      : file_(where.file_name()), line_(where.line()), column_(where.column()) {}

  static constexpr SourcePosition current(std::source_location where = std::source_location::current()) noexcept {
    return {where.file_name(), where.line(), where.column()};
  }
#else
  static constexpr SourcePosition current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                          unsigned column = __builtin_COLUMN()) noexcept {
    return {file, line, column};
  }
#endif

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

}  // namespace runner

// StrongNumber: a number of one kind (a line of the form, a text column, a screen
// row, a screen column) kept in a small type of its own, so that numbers of two
// kinds cannot change places in a call, be added to each other or be compared by
// mistake. A plain integer becomes one wherever it is written (a literal, a
// count, a difference), as kakoune's LineCount does; the integer comes back out
// only when asked for by value(), which marks the few places that turn one kind
// into another.
#pragma once

#include <compare>

namespace kelmet {

template <class Kind, class Rep>
class StrongNumber {
 public:
  constexpr StrongNumber() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a plain integer is welcome; another kind is not.
  constexpr StrongNumber(Rep value) : value_(value) {}

  constexpr Rep value() const { return value_; }

  friend constexpr bool operator==(const StrongNumber&, const StrongNumber&) = default;
  friend constexpr auto operator<=>(const StrongNumber&, const StrongNumber&) = default;

  // Sums and differences stay of the kind: a column plus a width is a column, the
  // difference of two lines is a number of lines.
  friend constexpr StrongNumber operator+(StrongNumber a, StrongNumber b) { return Rep(a.value_ + b.value_); }
  friend constexpr StrongNumber operator-(StrongNumber a, StrongNumber b) { return Rep(a.value_ - b.value_); }
  friend constexpr StrongNumber operator-(StrongNumber a) { return Rep(-a.value_); }
  constexpr StrongNumber& operator+=(StrongNumber b) { return *this = *this + b; }
  constexpr StrongNumber& operator-=(StrongNumber b) { return *this = *this - b; }
  constexpr StrongNumber& operator++() { return *this += 1; }
  constexpr StrongNumber& operator--() { return *this -= 1; }
  constexpr StrongNumber operator++(int) {
    const StrongNumber before = *this;
    ++*this;
    return before;
  }
  constexpr StrongNumber operator--(int) {
    const StrongNumber before = *this;
    --*this;
    return before;
  }

  // For test messages and diagnostics: written as its integer.
  template <class Stream>
  friend Stream& operator<<(Stream& out, StrongNumber n)
    requires requires(Stream& s, Rep v) { s << v; }
  {
    out << +n.value_;
    return out;
  }

 private:
  Rep value_ = 0;
};

}  // namespace kelmet

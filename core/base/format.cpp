/*
 * Expands printf-like formats over a list of typed arguments. VSprintf scans the format, reads
 * flags, width and precision into a Spec and hands the next argument to FormatOne. That picks a
 * text by verb and argument kind, and Pad fills it to the width. A verb that doesn't fit its
 * argument, or a wrong argument count, fails no call: it shows as a "%!" text in the output.
 */
#include "core/base/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/base/unicode.h"

namespace brendolax::base {

namespace {

// The largest width or precision a verb may ask for: beyond it the text would only
// be padding, and a format from outside could ask for gigabytes.
constexpr int kMaxWidth = 1'000'000;

// -1 means not given, which differs from 0: %.0f prints no decimals, while %f falls back to 6.
struct Spec {
  bool minus = false, plus = false, space = false, zero = false, sharp = false;
  int width = -1;
  int precision = -1;
  char verb = 0;
};

// Width counts bytes, not characters, and a longer body is never cut. The minus flag wins over
// zero, so left-aligned numbers are filled with spaces.
void Pad(std::string& out, std::string_view body, const Spec& spec, bool numeric) {
  const int width = spec.width;
  const int len = static_cast<int>(body.size());
  if (width <= len) {
    out += body;
    return;
  }
  const size_t fill = static_cast<size_t>(width - len);
  if (spec.minus) {
    out += body;
    out.append(fill, ' ');
  } else if (spec.zero && numeric) {
    // Zeros go after the sign.
    size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    // For %05d and -42 the body has 3 bytes and `fill` is 2, giving "-", "00", "42".
    out += body.substr(0, sign);
    out.append(fill, '0');
    out += body.substr(sign);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

// A minus sign wins over both flags, and plus wins over space.
std::string SignedText(const Spec& spec, bool negative, std::string digits) {
  if (negative) return "-" + digits;
  if (spec.plus) return "+" + digits;
  if (spec.space) return " " + digits;
  return digits;
}

// Works on the magnitude and adds the sign last. The order matters: precision zeros, then prefix,
// then sign, so %+#.4x of 255 goes from "ff" through "00ff" and "0x00ff" to "+0x00ff".
std::string IntegerText(const Spec& spec, bool negative, uint64_t magnitude) {
  std::string digits;
  switch (spec.verb) {
    case 'x':
      digits = fmt::format("{:x}", magnitude);
      break;
    case 'X':
      digits = fmt::format("{:X}", magnitude);
      break;
    case 'o':
      digits = fmt::format("{:o}", magnitude);
      break;
    case 'b':
      digits = fmt::format("{:b}", magnitude);
      break;
    default:
      digits = fmt::format("{}", magnitude);
      break;
  }
  if (spec.precision >= 0 && static_cast<int>(digits.size()) < spec.precision) {
    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
  }
  if (spec.sharp && (spec.verb == 'x' || spec.verb == 'X'))
    digits.insert(0, spec.verb == 'x' ? "0x" : "0X");
  return SignedText(spec, negative, std::move(digits));
}

// The shortest text that reads back as the same number, in the form %v gives floats:
// an exponent below -4 or from 6 up is written "1.5e+06", others plainly.
std::string ShortestFloat(double f) {
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  if (std::isnan(f)) return "NaN";
  // -0.0 compares equal to 0, so only signbit can tell them apart.
  if (f == 0) return std::signbit(f) ? "-0" : "0";
  // fmt's shortest round-trip digits, as "d.ddde±x".
  std::string e = fmt::format("{:e}", f);
  {
    // {:e} has a fixed precision; find the shortest precision that round-trips.
    for (int p = 0; p <= 17; ++p) {
      // Tries one more decimal each round until the text reads back as `f`: 0.1 matches at once as
      // "1e-01". Seventeen significant digits, reached at p = 16, identify any finite double.
      std::string t = fmt::format("{:.{}e}", f, p);
      double read = 0;
      std::from_chars(t.data(), t.data() + t.size(), read);  // not the locale's decimal sign
      if (read == f) {
        e = t;
        break;
      }
    }
  }
  const bool negative = e[0] == '-';
  if (negative) e.erase(0, 1);
  const size_t epos = e.find('e');
  // Splits the text into bare digits and an exponent: "1.5e+06" gives "15" and 6.
  std::string digits = e.substr(0, epos);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int exp = std::stoi(e.substr(epos + 1));
  std::string out;
  // 100000 has exponent 5 and stays plain; 1000000 has 6 and becomes "1e+06".
  if (exp < -4 || exp >= 6) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += fmt::format("e{}{:02}", exp < 0 ? '-' : '+', std::abs(exp));
  } else if (exp < 0) {
    // 0.00015 has digits "15" and exponent -4, so three zeros follow the point.
    out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else {
    const size_t int_len = static_cast<size_t>(exp) + 1;
    // 350 has digits "35" and `int_len` 3, so one zero is appended; 3.5 has `int_len` 1, so the
    // point goes after the 3.
    if (digits.size() <= int_len) {
      out = digits + std::string(int_len - digits.size(), '0');
    } else {
      out = digits.substr(0, int_len) + "." + digits.substr(int_len);
    }
  }
  return negative ? "-" + out : out;
}

// Precision counts only for f, F, e and g; under %v and %s a float keeps its shortest form.
std::string FloatText(const Spec& spec, double f) {
  const int p = spec.precision;
  std::string body;
  switch (spec.verb) {
    case 'f':
    case 'F':
      body = fmt::format("{:.{}f}", f, p < 0 ? 6 : p);
      break;
    case 'e':
      body = fmt::format("{:.{}e}", f, p < 0 ? 6 : p);
      break;
    case 'g':
      body = p < 0 ? ShortestFloat(f) : fmt::format("{:.{}g}", f, p);
      break;
    default:
      body = ShortestFloat(f);
      break;
  }
  // ShortestFloat already writes "+Inf" with a sign, so the flags must not add a second one.
  if (!body.empty() && body[0] != '-' && body[0] != '+') {
    if (spec.plus)
      body.insert(0, "+");
    else if (spec.space)
      body.insert(0, " ");
  }
  return body;
}

std::string_view KindName(const FormatArg& a) {
  switch (a.kind()) {
    case FormatArg::Kind::kString:
      return "string";
    case FormatArg::Kind::kInt:
      return "int";
    case FormatArg::Kind::kUint:
      return "uint";
    case FormatArg::Kind::kFloat:
      return "float64";
    case FormatArg::Kind::kBool:
      return "bool";
    case FormatArg::Kind::kError:
      return "error";
    case FormatArg::Kind::kOther:
      return "value";
  }
  return "value";
}

std::string DefaultText(const FormatArg& a) {
  switch (a.kind()) {
    case FormatArg::Kind::kString:
    case FormatArg::Kind::kOther:
      return std::string(a.text());
    case FormatArg::Kind::kInt:
      return fmt::format("{}", a.int_value());
    case FormatArg::Kind::kUint:
      return fmt::format("{}", a.uint_value());
    case FormatArg::Kind::kFloat:
      return ShortestFloat(a.float_value());
    case FormatArg::Kind::kBool:
      return a.bool_value() ? "true" : "false";
    case FormatArg::Kind::kError:
      return a.error()->Message();
  }
  return {};
}

// A verb that suits the argument's kind returns from its case. One that doesn't breaks out to the
// last line, which shows verb, kind and value: %d with "x" gives "%!d(string=x)".
void FormatOne(std::string& out, const Spec& spec, const FormatArg& a) {
  using K = FormatArg::Kind;
  const bool integer = a.kind() == K::kInt || a.kind() == K::kUint;
  auto magnitude = [&] {
    if (a.kind() == K::kUint) return a.uint_value();
    const int64_t i = a.int_value();
    // Negates in unsigned arithmetic, because INT64_MIN has no positive int64_t; it yields
    // 9223372036854775808.
    return i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
  };
  const bool negative = a.kind() == K::kInt && a.int_value() < 0;
  switch (spec.verb) {
    case 'd':
    case 'x':
    case 'X':
    case 'o':
    case 'b':
      if (integer) return Pad(out, IntegerText(spec, negative, magnitude()), spec, true);
      if (a.kind() == K::kString && (spec.verb == 'x' || spec.verb == 'X')) {
        std::string hex;
        // The unsigned type keeps bytes from 0x80 up from turning negative, so each gives exactly
        // two hex digits.
        for (unsigned char ch : a.text()) {
          hex += spec.verb == 'x' ? fmt::format("{:02x}", ch) : fmt::format("{:02X}", ch);
        }
        return Pad(out, hex, spec, false);
      }
      break;
    case 'c':
      if (integer) {
        std::string s;
        AppendRune(s, static_cast<char32_t>(magnitude()));
        return Pad(out, s, spec, false);
      }
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'g':
      if (a.kind() == K::kFloat) return Pad(out, FloatText(spec, a.float_value()), spec, true);
      if (integer) {
        // Integers above 2^53 may be rounded in this conversion.
        const double value = static_cast<double>(magnitude());
        return Pad(out, FloatText(spec, negative ? -value : value), spec, true);
      }
      break;
    case 'q':
      if (a.kind() == K::kString || a.kind() == K::kOther || a.kind() == K::kError) {
        return Pad(out, Quote(DefaultText(a)), spec, false);
      }
      break;
    case 't':
      if (a.kind() == K::kBool) return Pad(out, DefaultText(a), spec, false);
      break;
    case 's':
    case 'v':
    case 'w': {
      if (integer) return Pad(out, IntegerText(spec, negative, magnitude()), spec, true);
      if (a.kind() == K::kFloat) return Pad(out, FloatText(spec, a.float_value()), spec, true);
      std::string text = DefaultText(a);
      // Precision cuts texts by bytes, not characters.
      if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < text.size()) {
        text.resize(static_cast<size_t>(spec.precision));
      }
      return Pad(out, text, spec, false);
    }
    default:
      break;
  }
  out += fmt::format("%!{}({}={})", spec.verb, KindName(a), DefaultText(a));
}

}  // namespace

std::string VSprintf(std::string_view format, std::span<const FormatArg> args,
                     const Error** wrapped) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next_arg = 0;
  size_t i = 0;
  while (i < format.size()) {
    const size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out += format.substr(i);
      break;
    }
    out += format.substr(i, pct - i);
    i = pct + 1;
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    Spec spec;
    // Flags may come in any order and repeat. A leading 0 is taken here, so %05d sets `zero` and
    // leaves 5 as the width.
    for (; i < format.size(); ++i) {
      const char ch = format[i];
      if (ch == '-')
        spec.minus = true;
      else if (ch == '+')
        spec.plus = true;
      else if (ch == ' ')
        spec.space = true;
      else if (ch == '0')
        spec.zero = true;
      else if (ch == '#')
        spec.sharp = true;
      else
        break;
    }
    // Reads the digits at `i`; false when they exceed kMaxWidth (they are consumed
    // either way, so the verb after them is still found).
    auto number = [&](int& target) {
      bool within = true;
      if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        target = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
          // Once past the limit the value stops growing. It is then at most 10000009, so no run of
          // digits can overflow the int.
          if (within) target = target * 10 + (format[i] - '0');
          if (target > kMaxWidth) within = false;
          ++i;
        }
      }
      return within;
    };
    if (!number(spec.width)) {
      out += "%!(BADWIDTH)";
      spec.width = -1;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A dot without digits means precision 0, not the default.
      spec.precision = 0;
      if (!number(spec.precision)) {
        out += "%!(BADPREC)";
        spec.precision = -1;
      }
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    spec.verb = format[i++];
    // Handled before the argument check, so %% uses up no argument.
    if (spec.verb == '%') {
      out += '%';
      continue;
    }
    if (next_arg >= args.size()) {
      out += fmt::format("%!{}(MISSING)", spec.verb);
      continue;
    }
    const FormatArg& arg = args[next_arg++];
    // Only the first %w with an Error is kept, so the caller must pass a pointer set to null. The
    // result points at the caller's Error, not at a copy, and is valid only as long as that Error.
    if (spec.verb == 'w' && wrapped && !*wrapped && arg.kind() == FormatArg::Kind::kError) {
      *wrapped = arg.error();
    }
    FormatOne(out, spec, arg);
  }
  if (next_arg < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next_arg; k < args.size(); ++k) {
      if (k > next_arg) out += ", ";
      out += fmt::format("{}={}", KindName(args[k]), DefaultText(args[k]));
    }
    out += ")";
  }
  return out;
}

}  // namespace brendolax::base

// Algorithm identification block: maker, operating system, tool chain, build date, the
// encryption flag and the maker's signature. Only the host reads it. The signature is
// produced over the released module; until then it is a placeholder of the same form.
#include <cstddef>

#include "lm_alg.h"

namespace {

struct TextBuilder {
  char* out;
  std::size_t capacity;
  std::size_t length = 0;

  constexpr void add(const char* s) {
    while (*s != '\0' && length + 1 < capacity) out[length++] = *s++;
  }
  constexpr void add(char c) {
    if (length + 1 < capacity) out[length++] = c;
  }
  constexpr void add_number(unsigned v) {
    char digits[12] = {};
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) add(digits[--n]);
  }
};

constexpr const char* MonthName(const char* date) {
  constexpr const char* names[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
  for (const char* name : names)
    if (name[0] == date[0] && name[1] == date[1] && name[2] == date[2]) return name;
  return "?";
}

// "Builddate=" with the month's full name, the day without padding, the year and the time,
// from the compiler's "Mmm dd yyyy" and "hh:mm:ss".
constexpr void AddBuildDate(TextBuilder& t) {
  constexpr const char* date = __DATE__;
  constexpr const char* time = __TIME__;
  t.add("Builddate=");
  t.add(MonthName(date));
  t.add(' ');
  if (date[4] != ' ') t.add(date[4]);
  t.add(date[5]);
  t.add(' ');
  for (int i = 7; i < 11; ++i) t.add(date[i]);
  t.add(' ');
  t.add(time);
}

constexpr void AddCompiler(TextBuilder& t) {
  t.add("Compiler=");
#if defined(__clang__)
  t.add("Clang ");
  t.add_number(__clang_major__);
  t.add('.');
  t.add_number(__clang_minor__);
  t.add('.');
  t.add_number(__clang_patchlevel__);
#elif defined(__GNUC__)
  t.add("GCC ");
  t.add_number(__GNUC__);
  t.add('.');
  t.add_number(__GNUC_MINOR__);
  t.add('.');
  t.add_number(__GNUC_PATCHLEVEL__);
#else
  t.add("unknown");
#endif
}

constexpr const char* kSignaturePlaceholder = "0000000000000000000000000000000000000000000000000000000000";

consteval AlgoSignature MakeSignature() {
  AlgoSignature s{};
  TextBuilder maker{s.maker, sizeof s.maker};
  maker.add("Morvanta Corporation Algorithm");
  TextBuilder t{s.text, sizeof s.text};
  t.add("OS=OSE 4.3.1\n");
  AddCompiler(t);
  t.add('\n');
  AddBuildDate(t);
  t.add('\n');
  t.add("Encryption=1\n");
  t.add("Signature=");
  t.add(kSignaturePlaceholder);
  return s;
}

}  // namespace

[[gnu::used, gnu::section(".algo_sig")]] extern const AlgoSignature algo_signature = MakeSignature();

// SPDX-License-Identifier: MIT
#include "base/text_encoding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iconv.h>

namespace {
// Counts every iconv_open made through the definition below, across the whole test binary.
int iconvOpens = 0;
}  // namespace

// Counts the converters the conversions open, then opens them as the C library does.
extern "C" iconv_t iconv_open(const char* to, const char* from) {
  // Counting comes before the real call, so opens that fail are counted too.
  ++iconvOpens;
  using TOpen = iconv_t (*)(const char*, const char*);
  // RTLD_NEXT finds the next iconv_open after this one in lookup order, the C library's. The
  // static keeps the lookup to the first call.
  static const auto real = reinterpret_cast<TOpen>(dlsym(RTLD_NEXT, "iconv_open"));
  return real(to, from);
}

namespace velk {
namespace {

TEST(TextEncoding, Cp932HoldsTheDefaultItemTexts) {
  EXPECT_EQ(Utf8ToCp932("気温"), "\x8B\x43\x89\xB7");
  EXPECT_EQ(Utf8ToCp932("㎡"), "\x87\x75");
  EXPECT_EQ(Utf8ToCp932("～"), "\x81\x60");
  std::string back;
  EXPECT_TRUE(Cp932ToUtf8("\x8B\x43\x89\xB7", back));
  EXPECT_EQ(back, "気温");
}

TEST(TextEncoding, AnUnencodableCharacterBecomesAQuestionMark) {
  // The four-byte emoji has no code page 932 form. It becomes a single '?', and the characters
  // around it convert as they would alone.
  EXPECT_EQ(Utf8ToCp932("栽培\xF0\x9F\x98\x80室"), Utf8ToCp932("栽培") + "?" + Utf8ToCp932("室"));
}

// Empty text fits. An emoji, a lone 0xFF byte that is not UTF-8, and é, which is outside the code
// page, do not.
TEST(TextEncoding, FitsCp932OnlyWhatTheCodePageGivesBackUnchanged) {
  struct TCase {
    const char* text;
    bool fits;
  };
  for (const TCase& c : {TCase{"", true}, TCase{"東農場 A-1", true}, TCase{"㎡～①", true},
                         TCase{"農場\xF0\x9F\x8D\x93 A", false}, TCase{"a\xFF", false},
                         TCase{"\xC3\xA9t\xC3\xA9", false}}) {
    EXPECT_EQ(FitsCp932(c.text), c.fits) << c.text;
  }
}

// Each bad piece becomes U+FFFD (EF BF BD) and decoding goes on. A cut two-byte start gives two
// replacements, and an encoded surrogate gives three, one per byte.
TEST(TextEncoding, InvalidUtf8BecomesReplacementAndTheRestIsRead) {
  EXPECT_EQ(DecodeUtf8Lossy("a\xFF"
                            "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(DecodeUtf8Lossy("\xE6\xB0"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // truncated sequence
  EXPECT_EQ(DecodeUtf8Lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(DecodeUtf8Lossy("気温"), "気温");
}

TEST(TextEncoding, ByteOrderMarksChooseTheEncodingAndRoundTrip) {
  for (TTextEncoding e : {TTextEncoding::Cp932, TTextEncoding::Utf8Bom, TTextEncoding::Utf16LeBom,
                          TTextEncoding::Utf16BeBom}) {
    // Code page 932 has no byte order mark, so its round trip also shows that bytes without a mark
    // are detected as Cp932.
    const std::string bytes = EncodeText("気温,23.5\r\n", e);
    EXPECT_EQ(DetectTextEncoding(bytes), e);
    EXPECT_EQ(DecodeText(bytes, e), "気温,23.5\r\n");
  }
  // The mark FF FE, then 'a' and its zero high byte. The length 4 is given because the embedded
  // NUL would end a C string.
  EXPECT_EQ(EncodeText("a", TTextEncoding::Utf16LeBom), std::string("\xFF\xFE"
                                                                    "a\0",
                                                                    4));
}

// True only for valid UTF-8 that has at least one non-ASCII byte. Pure ASCII reads the same either
// way, so it stays false.
TEST(TextEncoding, MultibyteUtf8IsTextThatIsValidUtf8AndNotOnlyAscii) {
  const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"2020/11/13 09:05,1,1,1,\r\n", false},                 // ASCII: code page 932 reads it alike
      {",\"日射量\",\"InRadiation\",2,\"℃\"\r\n", true},      // a spreadsheet's UTF-8 export
      {Utf8ToCp932("気温,日射量"), false},                    // code page 932
      {"0123456789abcdef気温" + std::string("\xB1"), false},  // one stray byte at the end
      {"気温\xE6\xB0", false},                                // a cut character
  };
  for (const auto& c : cases) EXPECT_EQ(IsMultibyteUtf8(c.bytes), c.utf8) << c.bytes;
}

// Settings files are converted line by line: each direction keeps one converter, and a failed
// conversion leaves it ready for the next text.
TEST(TextEncoding, OneConverterPerDirectionServesEveryConversion) {
  // One pass covers both directions, a failing conversion, the '?' substitution and both UTF-16
  // byte orders.
  const auto convertAll = [] {
    std::string utf8;
    EXPECT_FALSE(Cp932ToUtf8("\x8B\x43\x89", utf8));  // a truncated character
    EXPECT_TRUE(Cp932ToUtf8("\x8B\x43\x89\xB7", utf8));
    EXPECT_EQ(utf8, "気温");
    EXPECT_EQ(Utf8ToCp932("栽培\xF0\x9F\x98\x80室"), Utf8ToCp932("栽培") + "?" + Utf8ToCp932("室"));
    for (TTextEncoding e : {TTextEncoding::Utf16LeBom, TTextEncoding::Utf16BeBom}) {
      EXPECT_EQ(DecodeText(EncodeText("気温\xF0\x9F\x98\x80", e), e), "気温\xF0\x9F\x98\x80");
    }
  };
  // The first pass opens whatever converters the conversions keep.
  convertAll();
  const int opened = iconvOpens;
  for (int i = 0; i < 100; ++i) convertAll();
  // A hundred more passes, including their failures, must open none: the count is unchanged.
  EXPECT_EQ(iconvOpens, opened);
}

}  // namespace
}  // namespace velk

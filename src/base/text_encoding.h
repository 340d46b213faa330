// SPDX-License-Identifier: MIT
// UTF-8 inside the program; code page 932 and byte-order-marked files at the edges.
#pragma once

#include <string>
#include <string_view>

namespace velk {

enum class TTextEncoding { Cp932, Utf8Bom, Utf16LeBom, Utf16BeBom };

// Which encoding a file's bytes announce by their byte-order mark (Cp932 when there is none).
TTextEncoding DetectTextEncoding(std::string_view bytes);
// The byte-order mark of an encoding ("" for Cp932).
std::string_view ByteOrderMark(TTextEncoding encoding);

// True when the bytes are valid UTF-8 throughout and hold at least one multi-byte character (text
// without a byte-order mark that is then taken as UTF-8 rather than code page 932).
bool IsMultibyteUtf8(std::string_view bytes);

// Any bytes to valid UTF-8: each invalid sequence becomes U+FFFD and the rest is still read.
std::string DecodeUtf8Lossy(std::string_view bytes);

// Code page 932 to UTF-8. Undecodable bytes become U+FFFD; false when that happened.
bool Cp932ToUtf8(std::string_view bytes, std::string& out);
// UTF-8 to code page 932; a character the code page cannot hold is written as "?".
std::string Utf8ToCp932(std::string_view utf8);
// True when the text is valid UTF-8 that code page 932 holds and gives back unchanged: what a
// settings file can store without a character turning into "?" or another one.
bool FitsCp932(std::string_view utf8);

// Whole-file decoding and encoding by the encoding detected or chosen; the mark is dropped on
// decoding and written on encoding.
std::string DecodeText(std::string_view bytes, TTextEncoding encoding);
std::string EncodeText(std::string_view utf8, TTextEncoding encoding);

}  // namespace velk

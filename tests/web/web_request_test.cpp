// SPDX-License-Identifier: MIT
#include "web/web_request.h"

#include <gtest/gtest.h>

#include <string>

#include "web/web_time.h"

namespace velk {
namespace {

// Each case feeds raw bytes to ParseRequestHead and checks the state and the status together:
// Complete and Incomplete carry status 0, and only an Error carries the status the server answers
// with (414 for a request line past kMaxRequestHead, 431 for headers past it, 400 for any
// malformed head).
TEST(WebRequestTest, HeadStatesAndLimits) {
  // The target alone is kMaxRequestHead bytes, so the line ends but is still over the limit and
  // must give 414, not 431.
  const std::string longLine = "GET /" + std::string(kMaxRequestHead, 'a') + " HTTP/1.1\r\n\r\n";
  // The request line is short here, so the same number of bytes in one header must count against
  // the headers and give 431.
  const std::string longHeaders =
      "GET / HTTP/1.1\r\nX-A: " + std::string(kMaxRequestHead, 'b') + "\r\n\r\n";
  struct Case {
    std::string bytes;
    THeadState state;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", THeadState::Complete, 0},
      {"GET / HTTP/1.0\n\n", THeadState::Complete, 0},  // bare LF
      {"GET / HTTP/1.1\r\nHost: x\r\n", THeadState::Incomplete, 0},
      {"GET / HT", THeadState::Incomplete, 0},
      {"", THeadState::Incomplete, 0},
      {std::string(kMaxRequestHead + 1, 'G'), THeadState::Error, 414},  // line never ends
      {longLine, THeadState::Error, 414},
      {"GET / HTTP/1.1\r\nX: " + std::string(kMaxRequestHead, 'c'), THeadState::Error, 431},
      {longHeaders, THeadState::Error, 431},
      {"GET / HTTP/2.0\r\n\r\n", THeadState::Error, 400},
      {"GET http://x/ HTTP/1.1\r\n\r\n", THeadState::Error, 400},  // absolute form
      {"GET  / HTTP/1.1\r\n\r\n", THeadState::Error, 400},
      {"G(T / HTTP/1.1\r\n\r\n", THeadState::Error, 400},
      {"GET / HTTP/1.1\r\nno colon\r\n\r\n", THeadState::Error, 400},
      {"GET /\x01 HTTP/1.1\r\n\r\n", THeadState::Error, 400},
  };
  // Each failure message shows at most 60 bytes, so the long cases do not flood the test output.
  for (const Case& c : cases) {
    TWebRequest request;
    const THeadResult r = ParseRequestHead(c.bytes, request);
    EXPECT_EQ(r.State, c.state) << c.bytes.substr(0, 60);
    EXPECT_EQ(r.Status, c.status) << c.bytes.substr(0, 60);
  }
}

TEST(WebRequestTest, TakesMethodPathQueryAndBearer) {
  // A lower-case header name, a lower-case scheme and extra spaces around the token must still
  // give the token alone; the bytes after the blank line are a body the parser must not take in.
  const std::string head =
      "HEAD /api/v1/now?room=1&key=ab HTTP/1.1\r\nHost: pc\r\nauthorization:  bearer  k123 \r\n\r\n"
      "body";
  TWebRequest request;
  const THeadResult r = ParseRequestHead(head, request);
  ASSERT_EQ(r.State, THeadState::Complete);
  // Length ends at the blank line, so it stops 4 bytes short of the end, where "body" starts.
  EXPECT_EQ(r.Length, head.size() - 4);
  EXPECT_EQ(request.Method, "HEAD");
  EXPECT_EQ(request.Path, "/api/v1/now");
  EXPECT_EQ(request.Query, "room=1&key=ab");
  EXPECT_EQ(request.Bearer, "k123");
}

// QueryValue gives the first value of a name, decodes "+" and percent escapes in names as well as
// in values, gives "" for a name without "=", and nullopt when the name is absent or only a prefix
// of another name.
TEST(WebRequestTest, QueryValues) {
  struct Case {
    const char* query;
    const char* name;
    std::optional<std::string> want;
  } cases[] = {
      {"a=1&b=2", "b", "2"},
      {"a=1&a=2", "a", "1"},
      {"a", "a", ""},
      {"a=x+y%2Bz%e3%81%82", "a", "x y+zあ"},
      {"a=%zz%4", "a", "%zz%4"},  // malformed escapes stay
      {"%61=5", "a", "5"},
      {"ab=1", "a", std::nullopt},
      {"", "a", std::nullopt},
      {"&&a=3&", "a", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryValue(c.query, c.name), c.want) << c.query;
}

TEST(WebRequestTest, IsoDates) {
  struct Case {
    const char* text;
    bool ok;
    TDateTime want;
    bool dateOnly;
  } cases[] = {
      {"2020-11-13", true, EncodeDate(2020, 11, 13), true},
      {"2020-11-13T09:05", true, EncodeDateTime(2020, 11, 13, 9, 5), false},
      {"2020-11-13 09:05:07", true, EncodeDateTime(2020, 11, 13, 9, 5, 7), false},
      {"2020-02-30", false, 0, false},
      {"2020-1-13", false, 0, false},
      {"2020-11-13T24:00", false, 0, false},
      {"2020-11-13T09:5", false, 0, false},
      {"2020-11-13T09:05+0900", false, 0, false},
      {"2020-11-13x", false, 0, false},
      {"1899-12-30", false, 0, false},
      {"", false, 0, false},
  };
  for (const Case& c : cases) {
    // Both outputs start with values unlike the expected ones, so a passing case shows that
    // ParseIsoDateTime wrote each of them.
    TDateTime t = -1;
    bool dateOnly = !c.dateOnly;
    EXPECT_EQ(ParseIsoDateTime(c.text, t, dateOnly), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(t, c.want) << c.text;
    EXPECT_EQ(dateOnly, c.dateOnly) << c.text;
  }
}

TEST(WebRequestTest, IsoTimeWithOffsetReadsBackAsTheSameLocalTime) {
  // Whatever the time zone of the machine: what we write, we read.
  const TDateTime t = EncodeDateTime(2020, 7, 1, 12, 30);
  const std::string text = IsoDateTime(t);
  // 19 characters of date and time plus 6 of a signed hh:mm offset.
  ASSERT_EQ(text.size(), 25u) << text;
  EXPECT_EQ(text.substr(0, 19), "2020-07-01T12:30:00");
  TDateTime back = 0;
  bool dateOnly = true;
  ASSERT_TRUE(ParseIsoDateTime(text, back, dateOnly));
  EXPECT_NEAR(back, t, 0.5 * kSecond);
  // An instant given in UTC lands on the local clock shifted by the local offset.
  ASSERT_TRUE(ParseIsoDateTime("2020-07-01T12:30:00Z", back, dateOnly));
  // LocalOffsetMinutes is taken at the parsed time, so the check holds across a daylight-saving
  // change.
  EXPECT_NEAR(back, t + LocalOffsetMinutes(back) * kMinute, 0.5 * kSecond);
}

TEST(WebRequestTest, IsoTimeWithAGivenOffset) {
  const TDateTime t = EncodeDateTime(2020, 11, 13, 9, 5, 7, 600);
  // 7.6 s rounds to 08; 540 minutes prints as +09:00 and -150 minutes as -02:30.
  EXPECT_EQ(IsoDateTime(t, 540), "2020-11-13T09:05:08+09:00");
  EXPECT_EQ(IsoDateTime(t, -150), "2020-11-13T09:05:08-02:30");
}

// Only an exact, case-sensitive match of the whole key passes; a prefix, a longer text or an empty
// key never does.
TEST(WebRequestTest, KeyMatchesOnlyTheWholeKey) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(KeyMatches(key, key));
  EXPECT_FALSE(KeyMatches("", key));
  EXPECT_FALSE(KeyMatches(key.substr(0, 31), key));
  EXPECT_FALSE(KeyMatches(key + "0", key));
  EXPECT_FALSE(KeyMatches("0123456789abcdef0123456789abcdeF", key));
  EXPECT_FALSE(KeyMatches("", ""));  // no key set: nothing gets in
  EXPECT_FALSE(KeyMatches(std::string(32, '\0'), std::string(32, '\0').substr(0, 0)));
}

}  // namespace
}  // namespace velk

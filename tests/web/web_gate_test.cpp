// SPDX-License-Identifier: MIT
#include "web/web_gate.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

const std::string kKey = "00112233445566778899aabbccddeeff";

TWebRequest Get(const std::string& query, const std::string& method = "GET") {
  TWebRequest r;
  r.Method = method;
  r.Path = "/api/v1/rooms";
  r.Query = query;
  return r;
}

TEST(WebGateTest, MethodAndKey) {
  TWebGate gate;
  gate.SetKey(kKey);
  TWebRequest bearer = Get("");
  bearer.Bearer = kKey;
  struct Case {
    TWebRequest request;
    int want;
  } cases[] = {
      {Get("key=" + kKey), 0},
      {Get("key=" + kKey, "HEAD"), 0},
      {bearer, 0},
      {Get("key=" + kKey, "POST"), 405},
      {Get("key=" + kKey, "get"), 405},
      {Get(""), 401},
      {Get("key=" + kKey.substr(1)), 401},
  };
  const TDateTime now = EncodeDate(2020, 1, 1);
  for (const Case& c : cases) EXPECT_EQ(gate.Admit(c.request, "10.0.0.1", now), c.want);
}

TEST(WebGateTest, TenFailuresWithinAMinuteLockTheAddressOutForAMinute) {
  TWebGate gate;
  gate.SetKey(kKey);
  const TDateTime t0 = EncodeDate(2020, 1, 1);
  const auto bad = [](int n) { return Get("key=guess" + std::to_string(n)); };
  const TWebRequest good = Get("key=" + kKey);
  // Failures spread over more than a minute do not add up.
  for (int n = 0; n < 9; ++n) EXPECT_EQ(gate.Admit(bad(n), "a", t0 + n * kSecond), 401);
  EXPECT_EQ(gate.Admit(bad(9), "a", t0 + 61 * kSecond), 401);
  EXPECT_EQ(gate.Admit(good, "a", t0 + 62 * kSecond), 0);
  // Ten within a minute: locked out, the right key included; other addresses are not.
  for (int n = 0; n < 9; ++n) EXPECT_EQ(gate.Admit(bad(n), "c", t0), 401);
  EXPECT_EQ(gate.Admit(bad(9), "c", t0 + 59 * kSecond), 401);
  EXPECT_EQ(gate.Admit(good, "c", t0 + 59 * kSecond), 429);
  EXPECT_EQ(gate.Admit(good, "b", t0 + 59 * kSecond), 0);
  EXPECT_EQ(gate.Admit(good, "c", t0 + 118 * kSecond), 429);
  EXPECT_EQ(gate.Admit(good, "c", t0 + 120 * kSecond), 0);
}

TEST(WebGateTest, AnOldKeyRepeatedByOpenPagesIsOneGuess) {
  // Pages still open after the key was made anew ask again and again with the old key (and
  // without one): the address is never locked out for that, and new guesses still count.
  TWebGate gate;
  gate.SetKey(kKey);
  const TDateTime t0 = EncodeDate(2020, 1, 1);
  const TWebRequest old = Get("key=ffeeddccbbaa99887766554433221100");
  const TDateTime t1 = t0 + 58 * kSecond;
  for (int n = 0; n <= 58; ++n) {
    ASSERT_EQ(gate.Admit(old, "a", t0 + n * kSecond), 401) << n;
    ASSERT_EQ(gate.Admit(Get(""), "a", t0 + n * kSecond), 401) << n;
  }
  EXPECT_EQ(gate.Admit(Get("key=" + kKey), "a", t1), 0);
  // Two wrong keys so far: eight new guesses make ten.
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(gate.Admit(Get("key=g" + std::to_string(n)), "a", t1), 401);
  }
  EXPECT_EQ(gate.Admit(Get("key=" + kKey), "a", t1), 429);
}

TEST(WebGateTest, ManyAddressesAreForgottenOnceTheirMinuteIsOver) {
  TFailureCounter counter;
  const TDateTime t0 = EncodeDate(2020, 1, 1);
  for (int n = 0; n < 1000; ++n) counter.Fail("10.0." + std::to_string(n), "k", t0);
  counter.Fail("x", "k", t0 + 2 * kFailureWindow);
  EXPECT_LE(counter.Addresses(), 2u);
}

TEST(WebGateTest, LogLinesAtMostOnceAMinutePerAddress) {
  TLogLimiter limiter;
  const TDateTime t0 = EncodeDate(2020, 1, 1);
  EXPECT_TRUE(limiter.Allow("a", t0));
  EXPECT_FALSE(limiter.Allow("a", t0 + 59 * kSecond));
  EXPECT_TRUE(limiter.Allow("b", t0 + 59 * kSecond));
  EXPECT_TRUE(limiter.Allow("a", t0 + 60 * kSecond));
}

TEST(WebGateTest, LogLinesOfManyAddressesAreCappedAndTheRestCounted) {
  // A flood from many addresses (free on IPv6) writes a few lines a minute, then one line that
  // says how many were left out.
  TLogLimiter limiter;
  const TDateTime t0 = EncodeDate(2020, 1, 1);
  int allowed = 0;
  for (int n = 0; n < 3000; ++n) allowed += limiter.Allow("fd00::" + std::to_string(n), t0);
  EXPECT_EQ(allowed, kMaxLogLinesPerInterval);
  EXPECT_EQ(limiter.TakeLeftOut(t0 + 59 * kSecond), 0);  // the minute still lasts
  EXPECT_EQ(limiter.TakeLeftOut(t0 + 60 * kSecond), 3000 - kMaxLogLinesPerInterval);
  EXPECT_EQ(limiter.TakeLeftOut(t0 + 61 * kSecond), 0);
  EXPECT_TRUE(limiter.Allow("fd00::1", t0 + 61 * kSecond));
}

}  // namespace
}  // namespace velk

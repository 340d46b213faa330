// SPDX-License-Identifier: MIT
// Any bytes as a line of the MQTT outage queue (what a crash may leave in the file), as a broker
// URL, as node name and topic prefix of a hand-edited settings file, and as an event text: lines
// that read encode back to themselves, URLs that read give a host and a port in range, names
// and prefixes hold no wildcard, control character or empty level, and JSON texts no raw control
// character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mqtt/mqtt_est.h"
#include "mqtt/mqtt_messages.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velk;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TMqttMessage m;
  if (DecodeMqttQueueLine(text, m)) {
    const std::string line = EncodeMqttQueueLine(m);
    TMqttMessage back;
    Check(DecodeMqttQueueLine(line, back));
    Check(back.Topic == m.Topic && back.Payload == m.Payload && back.Qos == m.Qos &&
          back.Retain == m.Retain);
    Check(line.find('\n') == line.size() - 1);
  }

  TMqttUrl url;
  if (ParseMqttUrl(text, url)) {
    Check(!url.Host.empty() && url.Port >= 1 && url.Port <= 65535);
    Check(url.Host.find_first_of("/@ ") == std::string::npos);
  }

  for (char c : MqttNodeName(text))
    Check((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
  const std::string prefix = MqttTopicPrefix(text, "uecs-velk");
  Check(!prefix.empty() && prefix.front() != '/' && prefix.back() != '/');
  Check(prefix.find("//") == std::string::npos);
  for (char c : prefix) Check(c != '+' && c != '#' && static_cast<unsigned char>(c) >= 0x20);

  TEventBase e;
  e.Date = 45000.5;
  e.Text = std::string(text);
  for (char c : MqttEventJson(e, 540)) Check(static_cast<unsigned char>(c) >= 0x20);
  return 0;
}

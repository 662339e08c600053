// Requests refused for their token, as the beacon's log says them.
#include <gtest/gtest.h>

#include "web/WebRefusalLog.h"

namespace varnel {
namespace {

TEST(WebRefusalLog, TheFirstFromAnAddressAtOnceTheRestOnceAMinute) {
  TWebRefusalLog log;
  const auto first = log.Refused("192.168.1.7", "POST /pause", 1000);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first,
            "the web page refused POST /pause from 192.168.1.7: no token or a wrong one (more are "
            "counted and said once a minute)");
  for (int i = 0; i < 37; ++i) EXPECT_FALSE(log.Refused("192.168.1.7", "POST /pause", 2000 + i));
  // Another address is said at once.
  EXPECT_TRUE(log.Refused("::1", "GET /status.json", 3000));
  EXPECT_TRUE(log.Due(60999).empty());  // not a minute yet
  EXPECT_EQ(log.Due(61000), std::vector<std::string>{"the web page refused 37 more requests from "
                                                     "192.168.1.7 in the last minute: no token "
                                                     "or a wrong one"});
  // One more in the next minute is counted; after a quiet minute, an address is new again.
  EXPECT_FALSE(log.Refused("192.168.1.7", "POST /pause", 70000));
  EXPECT_EQ(log.Due(121000).size(), 1u);
  EXPECT_TRUE(log.Due(121000).empty());  // said: nothing more until the next minute
  EXPECT_TRUE(log.Due(181000).empty());  // a quiet minute: forgotten
  EXPECT_TRUE(log.Refused("192.168.1.7", "POST /pause", 182000));
}

TEST(WebRefusalLog, ManyAddressesAreCountedTogetherBeyondTheKeptOnes) {
  TWebRefusalLog log;
  int said = 0;
  for (std::size_t i = 0; i < TWebRefusalLog::Addresses + 50; ++i)
    said += log.Refused("10.0.0." + std::to_string(i), "POST /pause", 1000).has_value();
  // Each kept address once, and the others once together.
  EXPECT_EQ(said, static_cast<int>(TWebRefusalLog::Addresses) + 1);
  const auto due = log.Due(61000);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0],
            "the web page refused 49 more requests from other addresses in the last minute: no "
            "token or a wrong one");
}

}  // namespace
}  // namespace varnel

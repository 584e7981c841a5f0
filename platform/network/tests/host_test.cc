/*
 * Tests Host: which texts parse as IPv4 or IPv6 literals and which stay names, which are loopback,
 * that text() keeps the input exactly, that sameAddress compares parsed addresses, and that
 * socketAddress turns an interface zone, given by name or by number, into the IPv6 scope id.
 */
#include "platform/network/host.h"

#include <gtest/gtest.h>
#include <net/if.h>

namespace korvo::platform {
namespace {

struct Classification {
  const char* text;
  HostKind kind;
  bool loopback;
};

TEST(Host, ClassifiesOnlyStrictLiteralsAsAddresses) {
  // Only full dotted-quad IPv4 and IPv6 literals are addresses, and only IPv6 may carry a
  // non-empty zone; shortened, hex, bracketed and zoned IPv4 forms, empty text and localhost all
  // stay names.
  const Classification cases[] = {
      {"192.168.1.20", HostKind::kIpv4, false},
      {"127.0.0.1", HostKind::kIpv4, true},
      {"127.255.0.9", HostKind::kIpv4, true},
      {"128.0.0.1", HostKind::kIpv4, false},
      {"::1", HostKind::kIpv6, true},
      {"0:0:0:0:0:0:0:1", HostKind::kIpv6, true},
      {"::ffff:127.0.0.1", HostKind::kIpv6, true},
      {"::ffff:10.0.0.1", HostKind::kIpv6, false},
      {"fe80::1", HostKind::kIpv6, false},
      {"fe80::1%lo", HostKind::kIpv6, false},
      {"fe80::1%", HostKind::kName, false},
      {"127.0.0.1%lo", HostKind::kName, false},
      {"127.1", HostKind::kName, false},
      {"0x7f.0.0.1", HostKind::kName, false},
      {"[::1]", HostKind::kName, false},
      {"localhost", HostKind::kName, false},
      {"", HostKind::kName, false},
  };
  for (const auto& [text, kind, loopback] : cases) {
    const Host host = Host::fromString(text);
    EXPECT_EQ(host.kind(), kind) << text;
    EXPECT_EQ(host.isLoopback(), loopback) << text;
    // The spelling is kept even for names and the empty string.
    EXPECT_EQ(host.text(), text);
  }
}

TEST(Host, ComparesAddressesNotSpellings) {
  EXPECT_TRUE(Host::fromString("::1").sameAddress(Host::fromString("0:0::1")));
  // The zone does not take part in the comparison.
  EXPECT_TRUE(Host::fromString("fe80::1%lo").sameAddress(Host::fromString("fe80::1")));
  // An IPv4-mapped IPv6 address does not count as the same address as its IPv4 form.
  EXPECT_FALSE(Host::fromString("127.0.0.1").sameAddress(Host::fromString("::ffff:127.0.0.1")));
  EXPECT_FALSE(Host::fromString("127.0.0.1").sameAddress(Host::fromString("127.0.0.2")));
}

TEST(Host, ResolvesZoneToScopeWhenMakingASocketAddress) {
  // The loopback interface's index, so the numeric spelling of the zone can be tested as well.
  const unsigned loopbackIndex = if_nametoindex("lo");
  ASSERT_NE(loopbackIndex, 0u);
  for (const std::string& zone : {std::string("lo"), std::to_string(loopbackIndex)}) {
    const auto address = Host::fromString("fe80::1%" + zone).socketAddress(22);
    ASSERT_TRUE(address) << zone;
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(*address);
    EXPECT_EQ(ipv6.sin6_scope_id, loopbackIndex);
    EXPECT_EQ(ntohs(ipv6.sin6_port), 22);
  }
  // An unknown zone gives no socket address, and neither does a host name.
  EXPECT_FALSE(Host::fromString("fe80::1%no-such-interface").socketAddress(22));
  EXPECT_FALSE(Host::fromString("printer.local").socketAddress(22));
}

}  // namespace
}  // namespace korvo::platform

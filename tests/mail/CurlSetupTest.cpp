#include "mail/uCurlSetup.h"
#include <gtest/gtest.h>

// A host from the settings becomes the host part of a mail URL; an address typed with its
// brackets must not get a second pair (the URL would not parse).
TEST(CurlSetupTest, UrlHostBracketsIPv6AddressesOnce)
{
    const struct {
        const char* host;
        const char* expected;
    } cases[] = {
        { "127.0.0.1", "127.0.0.1" },
        { "mail.example.test", "mail.example.test" },
        { "  mail.example.test ", "mail.example.test" },
        { "::1", "[::1]" },
        { "[::1]", "[::1]" },
        { " fe80::1 ", "[fe80::1]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(mailcurl::UrlHost(QString::fromLatin1(c.host)), QString::fromLatin1(c.expected)) << c.host;
}

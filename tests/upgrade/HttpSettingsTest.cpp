#include "upgrade/HttpSettings.h"

#include "foundation/Exceptions.h"

#include <gtest/gtest.h>

namespace bw {
namespace {

TEST(HttpSettingsTest, EncodeURLEncodesTheUnsafeBytesOnly) {
  EXPECT_EQ(EncodeURL("a b#c+d%e"), "a%20b%23c%2Bd%25e");
  EXPECT_EQ(EncodeURL("?x=1&y=/z"), "?x=1&y=/z");
  EXPECT_EQ(EncodeURL("*<>\x01\xC3\xA9"), "%2A%3C%3E%01%C3%A9");
}

TEST(HttpSettingsTest, CrackURLSplitsAndDecodes) {
  std::string scheme, host, user, password, path, extra;
  uint16_t port = 0;
  ASSERT_TRUE(CrackURL("https://ann:p%40ss@example.org:8443/dir/my%20file.zip?v=2#top", scheme,
                       host, port, user, password, path, extra));
  EXPECT_EQ(scheme, "https");
  EXPECT_EQ(host, "example.org");
  EXPECT_EQ(port, 8443);
  EXPECT_EQ(user, "ann");
  EXPECT_EQ(password, "p@ss");
  EXPECT_EQ(path, "/dir/my file.zip");
  EXPECT_EQ(extra, "?v=2#top");

  ASSERT_TRUE(CrackURL("example.org/info.txt", scheme, host, port, user, password, path, extra));
  EXPECT_EQ(scheme, "http");
  EXPECT_EQ(port, 80);
  EXPECT_EQ(user, "");
  EXPECT_EQ(extra, "");

  scheme = "unchanged";
  EXPECT_FALSE(CrackURL("http://" + std::string(300, 'h') + "/x", scheme, host, port, user,
                        password, path, extra));
  EXPECT_FALSE(CrackURL("http://[::1/x", scheme, host, port, user, password, path, extra));
  EXPECT_EQ(scheme, "unchanged");
}

TEST(HttpSettingsTest, FileAndHostNamesOfAddresses) {
  EXPECT_EQ(ExtractURLFileName("http://example.org/a/b/setup.bin?x=1"), "setup.bin");
  EXPECT_EQ(URLToFileName("http://example.org/a/b/get?f=setup.bin"), "get?f=setup.bin");
  EXPECT_EQ(ExtractURLHostName("example.org:81/x"), "example.org");
  EXPECT_EQ(ExtractURLFileName("file:///tmp/new%20app.bin"), "new app.bin");
}

TEST(HttpSettingsTest, LoginInfoRoundTripsAndRefusesWhatItCannotHold) {
  std::vector<uint8_t> data;
  ASSERT_TRUE(EncodeLoginInfo("anna", "s3cret", data));
  ASSERT_EQ(data.size(), 12u);
  EXPECT_EQ(data[0], 11);
  EXPECT_EQ(std::string(data.begin() + 2, data.end()).find("anna"), std::string::npos);
  std::string user, password;
  ASSERT_TRUE(DecodeLoginInfo(data, user, password));
  EXPECT_EQ(user, "anna");
  EXPECT_EQ(password, "s3cret");

  EXPECT_FALSE(EncodeLoginInfo(std::string(200, 'u'), std::string(55, 'p'), data));
  ASSERT_TRUE(EncodeLoginInfo(std::string(200, 'u'), std::string(54, 'p'), data));
  EXPECT_EQ(data[0], 255);

  // Truncated data or a user name longer than the record.
  EXPECT_FALSE(DecodeLoginInfo({5, 1, 2}, user, password));
  std::vector<uint8_t> bad = {2, static_cast<uint8_t>(9 ^ (2 ^ 0xA5)), 0};
  EXPECT_FALSE(DecodeLoginInfo(bad, user, password));
  EXPECT_EQ(user, "anna");
}

TEST(HttpSettingsTest, SettingGroupsAssign) {
  TauHTTPProxy proxy, other;
  other.AccessType = atUseProxy;
  other.ProxyServer = "proxy";
  other.ProxyBypass = "";
  proxy.Assign(&other);
  EXPECT_EQ(proxy.ProxyServer, "proxy");
  proxy.Assign(nullptr);
  EXPECT_EQ(proxy.ProxyServer, "");
  EXPECT_EQ(proxy.ProxyBypass, "127.0.0.1;");
  TauHTTPRange range;
  EXPECT_THROW(range.Assign(&proxy), ConvertError);

  struct Counting : TauOutputFileAttributes {
    int Changes = 0;
    void Changed() override { ++Changes; }
  } attributes;
  attributes.SetComplete({atrArchive});
  attributes.SetIncomplete({atrReadOnly});
  EXPECT_EQ(attributes.Changes, 1);
  attributes.Assign(nullptr);
  EXPECT_TRUE(attributes.Incomplete() == (TauFileAttributes{atrArchive, atrTemporary}));
}

TEST(HttpSettingsTest, StatusTexts) {
  EXPECT_EQ(StatusText(110), "Redirect");
  EXPECT_EQ(StatusText(99), "Unknown status");
}

} // namespace
} // namespace bw

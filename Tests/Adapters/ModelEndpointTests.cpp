// Which addresses are this device, and how the environment names one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Adapters/Linux/Model/ModelEndpoint.h"
#include "Tests/Support/ScopedEnvironment.h"
#include "Tests/Support/TemporaryFolder.h"

namespace pellora {

namespace {

struct Accepted {
  const char* text;
  const char* url;
  const char* socketPath;
  const char* where;
};

TEST(ModelEndpoint, AddressesOfThisDeviceAreRebuiltFromTheirParts) {
  constexpr Accepted kCases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", "", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080", "", "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/v1/", "http://127.0.0.1:8080", "", "http://127.0.0.1:8080"},
      {"HTTP://LocalHost:1234", "http://localhost:1234", "", "http://localhost:1234"},
      {"http://127.0.0.1", "http://127.0.0.1:80", "", "http://127.0.0.1:80"},
      {"http://127.5.6.7:65535", "http://127.5.6.7:65535", "", "http://127.5.6.7:65535"},
      {"http://[::1]:11434", "http://[::1]:11434", "", "http://[::1]:11434"},
      {"http://[0:0:0:0:0:0:0:1]:1", "http://[::1]:1", "", "http://[::1]:1"},
      {"http://[::1]", "http://[::1]:80", "", "http://[::1]:80"},
      {"unix:/run/m.sock", "http://localhost", "/run/m.sock", "unix:/run/m.sock"},
      {"unix:///run/m.sock", "http://localhost", "/run/m.sock", "unix:/run/m.sock"},
      {"unix:/run/with space@evil.example.sock", "http://localhost", "/run/with space@evil.example.sock",
       "unix:/run/with space@evil.example.sock"},
  };
  for (const Accepted& expected : kCases) {
    const ModelEndpoint endpoint = ModelEndpoint::parse(expected.text);
    EXPECT_TRUE(endpoint.isUsable()) << expected.text << ": " << endpoint.refusal;
    EXPECT_EQ(endpoint.url, expected.url) << expected.text;
    EXPECT_EQ(endpoint.socketPath, expected.socketPath) << expected.text;
    EXPECT_EQ(endpoint.where, expected.where) << expected.text;
  }
}

TEST(ModelEndpoint, EverythingElseIsRefusedWithASentence) {
  constexpr const char* kCases[] = {
      "http://192.168.1.5:8080",
      "http://10.0.0.1",
      "http://0.0.0.0:8080",
      "http://0:8080",
      "http://example.com",
      "http://127.0.0.1@evil.example:80",
      "http://user:secret@127.0.0.1:80",
      "http://evil.example@127.0.0.1:80",
      "http://127.0.0.1.evil.example:80",
      "http://localhost.evil.example",
      "http://localhost.",
      "http://alocalhost",
      "http://2130706433:80",
      "http://0x7f000001:80",
      "http://0x7f.0.0.1:80",
      "http://0177.0.0.1:80",
      "http://127.1:80",
      "http://127.0.0.01:80",
      "http://127.0.0.1.:80",
      "http://127.0.0.256:80",
      "http://128.0.0.1:80",
      "http://[::]:80",
      "http://[::ffff:127.0.0.1]:80",
      "http://[::ffff:10.0.0.1]:80",
      "http://[fe80::1]:80",
      "http://[::1%25lo]:80",
      "http://[::1",
      "http://::1:80",
      "http://[::1]evil.example:80",
      "http://[::1].evil:80",
      "http://[]:80",
      "http://",
      "http://:80",
      "http:///v1",
      "http:/127.0.0.1",
      "http://127.0.0.1:",
      "http://127.0.0.1:0",
      "http://127.0.0.1:65536",
      "http://127.0.0.1:-1",
      "http://127.0.0.1:+80",
      "http://127.0.0.1: 80",
      "http://127.0.0.1:80a",
      "http://127.0.0.1:80@evil.example",
      "http://127.0.0.1:80:81",
      "http://127.0.0.1:999999",
      "http://127.0.0.1:80/v2",
      "http://127.0.0.1:80/v1/chat",
      "http://127.0.0.1:80/@evil.example",
      "http://127.0.0.1:80?x=1",
      "http://127.0.0.1:80#evil",
      "http://127.0.0.1\\@evil.example",
      "http://127.0.0.1 ",
      " http://127.0.0.1",
      "http://127.0.0.1%2eevil.example",
      "http://127。0。0。1",
      "http://①②⑦.0.0.1",
      "http://lоcalhost:80",
      "https://127.0.0.1:443",
      "ftp://127.0.0.1",
      "file:///etc/passwd",
      "127.0.0.1:8080",
      "localhost:8080",
      "localhost",
      "unix:",
      "unix:/",
      "unix://",
      "unix:relative.sock",
      "unix://host/m.sock",
      "unix:@abstract",
      "tcp:127.0.0.1",
      "",
      "/run/m.sock",
  };
  for (const char* text : kCases) {
    const ModelEndpoint endpoint = ModelEndpoint::parse(text);
    EXPECT_FALSE(endpoint.isUsable()) << text;
    EXPECT_EQ(endpoint.url, "") << text;
    EXPECT_TRUE(endpoint.refusal.ends_with(".")) << text << ": " << endpoint.refusal;
  }
  EXPECT_FALSE(ModelEndpoint::parse(std::string_view("http://127.0.0.1:80\0@evil", 24)).isUsable());
  EXPECT_FALSE(ModelEndpoint::parse(std::string_view("unix:/a\0b", 9)).isUsable());
  EXPECT_FALSE(ModelEndpoint::parse("unix:/" + std::string(107, 'a')).isUsable());
  EXPECT_TRUE(ModelEndpoint::parse("unix:/" + std::string(106, 'a')).isUsable());
}

TEST(ModelEndpoint, LocalhostIsPinnedAndNeverLookedUp) {
  EXPECT_EQ(ModelEndpoint::parse("http://localhost:81").pinnedHost, "localhost:81:127.0.0.1,[::1]");
  EXPECT_EQ(ModelEndpoint::parse("http://127.0.0.1:81").pinnedHost, "");
}

TEST(ModelEndpoint, DefaultSocketIsInAFolderThatTheUserOwns) {
  const support::TemporaryFolder folder;
  support::ScopedEnvironment environment;
  environment.set("XDG_RUNTIME_DIR", folder.path().string());
  const std::string socket = (folder / "app.pellora.messages/model.sock").string();
  EXPECT_EQ(ModelEndpoint::defaultSocket().socketPath, socket) << "also before anything is there";
  std::filesystem::create_directory(folder / "app.pellora.messages");
  EXPECT_EQ(ModelEndpoint::defaultSocket().socketPath, socket);
  std::filesystem::permissions(folder / "app.pellora.messages", std::filesystem::perms(0777));
  EXPECT_FALSE(ModelEndpoint::defaultSocket().isUsable()) << "anybody could put a socket there";
  std::filesystem::permissions(folder / "app.pellora.messages", std::filesystem::perms(0700));
  environment.unset("XDG_RUNTIME_DIR");
  EXPECT_FALSE(ModelEndpoint::defaultSocket().isUsable());
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
  environment.set("XDG_RUNTIME_DIR", folder.path().string());
  ASSERT_EQ(chown((folder / "app.pellora.messages").c_str(), 4242, 4242), 0);
  EXPECT_FALSE(ModelEndpoint::defaultSocket().isUsable());
}

}  // namespace

}  // namespace pellora

#include <gtest/gtest.h>

#include <random>

#include "PelloraMessagesCore/Text/LinkDetector.h"
#include "PelloraMessagesCore/Text/Text.h"

namespace pellora {
namespace {

std::vector<std::string> urls(const std::string& text) {
  std::vector<std::string> result;
  for (const auto& link : LinkDetector().links(text)) result.push_back(link.absoluteUrl);
  return result;
}

struct LinkCase {
  std::string text;
  std::vector<std::string> urls;
};

void expectAll(const std::vector<LinkCase>& cases) {
  for (const LinkCase& each : cases) {
    EXPECT_EQ(urls(each.text), each.urls) << each.text;
    EXPECT_EQ(LinkDetector().containsLink(each.text), !each.urls.empty()) << each.text;
  }
}

TEST(LinkDetector, SchemeLinksAreFoundWithAnyHost) {
  expectAll({
      {"http://example.com", {"http://example.com"}},
      {"see https://example.com/a/b?c=d&e=f#g now", {"https://example.com/a/b?c=d&e=f#g"}},
      {"HTTPS://Example.COM/Path", {"HTTPS://Example.COM/Path"}},
      {"http://localhost:8080/x", {"http://localhost:8080/x"}},
      {"http://intranet", {"http://intranet"}},
      {"http://no-such-tld.then/", {"http://no-such-tld.then/"}},
      {"http://192.168.0.1:81/a", {"http://192.168.0.1:81/a"}},
      {"http://[::1]:8080/a", {"http://[::1]:8080/a"}},
      {"http://[2001:db8::7]", {"http://[2001:db8::7]"}},
      {"http://[nonsense]/", {}},
      {"http://user:secret@example.com/a", {"http://user:secret@example.com/a"}},
      {"http://joe@example.com:21/", {"http://joe@example.com:21/"}},
      {"ftp://example.com/file.zip", {"ftp://example.com/file.zip"}},
      {"git+ssh://example.com/x", {"git+ssh://example.com/x"}},
      {"git+http://example.com/x", {"git+http://example.com/x"}},
      {"file:///etc/hosts", {"file:///etc/hosts"}},
      {"http://my_host.example.com/", {"http://my_host.example.com/"}},
      {"http://", {}},
      {"http:// example", {}},
      {"://example", {}},
      {"http:///path", {}},
      {"http://-/", {}},
      {"http://...", {}},
      {"http://http://example.com/a", {"http://example.com/a"}},
      {"https://web.example.org/2020/http://example.com/", {"https://web.example.org/2020/http://example.com/"}},
      {"Look here.http://example.com", {"http://example.com"}},
      {"seehttps://example.com", {"https://example.com"}},
  });
}

TEST(LinkDetector, PunctuationOfTheSentenceStaysOutside) {
  expectAll({
      {"Go to http://example.com.", {"http://example.com"}},
      {"Go to http://example.com/a, then", {"http://example.com/a"}},
      {"http://example.com/a!!! wow", {"http://example.com/a"}},
      {"have you seen http://example.com/a?", {"http://example.com/a"}},
      {"have you seen http://example.com/?", {"http://example.com/"}},
      {"http://example.com/a?b=c?!", {"http://example.com/a?b=c"}},
      {"http://example.com/a...", {"http://example.com/a"}},
      {"http://example.com\u2026", {"http://example.com"}},
      {"http://example.com/a\u2026 more", {"http://example.com/a"}},
      {"http://example.com: great", {"http://example.com"}},
      {"\"http://example.com/a\"", {"http://example.com/a"}},
      {"'http://example.com/a'", {"http://example.com/a"}},
      {"'http://a.com/x','http://b.com/y'", {"http://a.com/x", "http://b.com/y"}},
      {"\u201Chttp://example.com/a\u201D", {"http://example.com/a"}},
      {"\u2018http://example.com/a\u2019", {"http://example.com/a"}},
      {"\u00ABhttp://example.com/a\u00BB", {"http://example.com/a"}},
      {"<http://example.com/a>", {"http://example.com/a"}},
      {"<a href=\"http://example.com/a\">b</a>", {"http://example.com/a"}},
      {"*http://example.com/a* and _http://example.com/b_", {"http://example.com/a", "http://example.com/b"}},
      {"http://example.com/a_", {"http://example.com/a_"}},
      {"http://example.com/a/", {"http://example.com/a/"}},
      {"http://example.com/it's", {"http://example.com/it's"}},
      {"http://example.com's", {"http://example.com"}},
  });
}

TEST(LinkDetector, BracketsBelongToALinkInPairsOnly) {
  expectAll({
      {"http://en.example.org/wiki/Foo_(bar)", {"http://en.example.org/wiki/Foo_(bar)"}},
      {"(http://en.example.org/wiki/Foo_(bar))", {"http://en.example.org/wiki/Foo_(bar)"}},
      {"(see http://en.example.org/wiki/Foo_(bar).)", {"http://en.example.org/wiki/Foo_(bar)"}},
      {"(http://example.com)", {"http://example.com"}},
      {"(http://example.com/a).", {"http://example.com/a"}},
      {"[http://example.com/a]", {"http://example.com/a"}},
      {"[text](http://example.com/a)more", {"http://example.com/a"}},
      {"http://example.com/a(great site)", {"http://example.com/a"}},
      {"http://example.com(great)", {"http://example.com"}},
      {"http://example.com/?q[]=1", {"http://example.com/?q[]=1"}},
      {"http://example.com/a)b", {"http://example.com/a"}},
      {"\uFF08http://example.com/a\uFF09", {"http://example.com/a"}},
      {"http://zh.example.org/wiki/\u957F\u57CE\uFF08\u6D88\uFF09",
       {"http://zh.example.org/wiki/%E9%95%BF%E5%9F%8E%EF%BC%88%E6%B6%88%EF%BC%89"}},
  });
}

TEST(LinkDetector, BareHostsNeedATopLevelDomain) {
  expectAll({
      {"example.com", {"http://example.com"}},
      {"go to example.com/a?b=c now", {"http://example.com/a?b=c"}},
      {"Example.Com", {"http://Example.Com"}},
      {"EXAMPLE.ORG", {"http://EXAMPLE.ORG"}},
      {"sub.domain.example.co.uk.", {"http://sub.domain.example.co.uk"}},
      {"example.com:8080/x", {"http://example.com:8080/x"}},
      {"example.com:99999/x", {}},
      {"example.com:/ broken", {"http://example.com"}},
      {"example.com:/x", {"http://example.com:/x"}},
      {"example.com./x", {"http://example.com./x"}},
      {"example.com.: see", {"http://example.com"}},
      {"site:example.com", {"http://example.com"}},
      {"example.com: nice", {"http://example.com"}},
      {"example.com?", {"http://example.com"}},
      {"example.com?a=b", {"http://example.com?a=b"}},
      {"example.com...", {"http://example.com"}},
      {"wait...example.com...ok", {"http://example.com"}},
      {"(example.com)", {"http://example.com"}},
      {"-example.com", {"http://example.com"}},
      {"http://-example.com/", {}},
      {"http://example-.com/", {}},
      {"example-.com", {}},
      {"www.example.com", {"http://www.example.com"}},
      {"WWW.Example.com", {"http://WWW.Example.com"}},
      {"www.example.then", {"http://www.example.then"}},
      {"www.example", {"http://www.example"}},
      {"www.", {}},
      {"www..com", {}},
      {"www", {}},
      {"example.nosuchtld", {}},
      {"example.c", {}},
      {".com", {}},
      {"com.", {}},
      {"home.github.io", {"http://home.github.io"}},
      {"ab\u00B7example.com", {"http://example.com"}},
      {"a_b.com", {"http://a_b.com"}},
      {"path/example.com", {}},
      {"#tag.com", {}},
      {"C:\\example.com", {}},
  });
}

TEST(LinkDetector, MissingSpacesAndNumbersAndFilesAreNoLinks) {
  expectAll({
      {"dinner.then home", {}},
      {"ok.so what", {}},
      {"at home.I will", {}},
      {"great.no worries", {}},
      {"see you at 5.it was", {}},
      {"done.is it?", {}},
      {"yes.my dad", {}},
      {"sure.Call me", {}},
      {"yes.Me too", {}},
      {"fun.today was", {}},
      {"ok.im here", {}},
      {"done.np", {}},
      {"version 1.2.3", {}},
      {"1.2.3.4", {}},
      {"12.30", {}},
      {"3.14", {}},
      {"5.pm", {}},
      {"10.km", {}},
      {"e.g. this, i.e. that, a.m. U.S. Ph.D", {}},
      {"notes.md and main.rs and script.py and a.zip", {}},
      {"photo.jpg report.pdf index.html", {}},
      {"...", {}},
      {"hi. there", {}},
      {"10:30", {}},
      {":) :/ :-D", {}},
      {"and/or", {}},
      {"dinner.\u200Bthen", {}},
      {"well...so.cool", {}},
  });
}

TEST(LinkDetector, APathOrWwwMakesALinkOfAnyKnownDomain) {
  expectAll({
      {"ok.so/abc", {"http://ok.so/abc"}},
      {"www.great.no", {"http://www.great.no"}},
      {"notes.md/", {"http://notes.md/"}},
      {"t.me/abc", {"http://t.me/abc"}},
      {"home.it:8080", {"http://home.it:8080"}},
      {"192.168.0.1/admin", {"http://192.168.0.1/admin"}},
      {"1.1.1.1/a", {"http://1.1.1.1/a"}},
      {"192.168.200.201/a", {"http://192.168.200.201/a"}},
      {"192.168.200.256/a", {}},
      {"192.168.0.1:8080", {"http://192.168.0.1:8080"}},
      {"example.co.in", {"http://example.co.in"}},
  });
}

TEST(LinkDetector, MailAddressesAreLinksButNoHosts) {
  expectAll({
      {"joe@example.com", {"mailto:joe@example.com"}},
      {"Joe <joe.smith+tag@mail.example.co.uk>", {"mailto:joe.smith+tag@mail.example.co.uk"}},
      {"anna.me+news@example.com", {"mailto:anna.me+news@example.com"}},
      {"anna.com@example.com.", {"mailto:anna.com@example.com"}},
      {"mailto:joe@example.com?subject=hi", {"mailto:joe@example.com?subject=hi"}},
      {"Mailto:joe@example.com", {"Mailto:joe@example.com"}},
      {"jos\u00E9@example.com", {"mailto:jos%C3%A9@example.com"}},
      {"a@b", {}},
      {"@example.com", {}},
      {"meet @ example", {}},
      {"joe@example.nosuchtld", {}},
      {"joe@@example.com", {}},
      {"a@b@example.com", {"mailto:b@example.com"}},
      {"mailto:", {}},
      {"mailto:joe", {}},
  });
  EXPECT_EQ(LinkDetector().links("joe@example.com").at(0).scheme, "mailto");
  EXPECT_EQ(LinkDetector().links("Mailto:joe@example.com").at(0).scheme, "mailto");
}

TEST(LinkDetector, TelephoneLinksNeedTheirScheme) {
  expectAll({
      {"tel:+1-555-0100.", {"tel:+1-555-0100"}},
      {"TEL:5550100", {"TEL:5550100"}},
      {"+1 555 0100", {}},
      {"hotel:123", {}},
      {"tel:", {}},
  });
  EXPECT_EQ(LinkDetector().links("TEL:5550100").at(0).scheme, "tel");
}

TEST(LinkDetector, InternationalNamesArePunycodeAndPathsAreEncoded) {
  expectAll({
      {"http://m\u00FCnchen.de/stra\u00DFe?q=\u00FC#\u00FC", {"http://xn--mnchen-3ya.de/stra%C3%9Fe?q=%C3%BC#%C3%BC"}},
      {"m\u00FCnchen.de", {"http://xn--mnchen-3ya.de"}},
      {"http://M\u00DCNCHEN.de", {"http://xn--mnchen-3ya.de"}},
      {"\u043F\u0440\u0438\u043C\u0435\u0440.\u0440\u0444", {"http://xn--e1afmkfd.xn--p1ai"}},
      {"http://\u4F8B\u5B50.\u4E2D\u56FD/", {"http://xn--fsqu00a.xn--fiqs8s/"}},
      {"http://example.com/%C3%A9?a=%20b", {"http://example.com/%C3%A9?a=%20b"}},
      {"http://example.com/100%", {"http://example.com/100"}},
      {"http://example.com/100% sure", {"http://example.com/100"}},
      {"http://example.com/%zz", {"http://example.com/%25zz"}},
      {"http://example.com/a|b", {"http://example.com/a%7Cb"}},
      {"http://en.example.org/wiki/A\u2013B", {"http://en.example.org/wiki/A%E2%80%93B"}},
      {"http://xn--mnchen-3ya.de/", {"http://xn--mnchen-3ya.de/"}},
  });
}

TEST(LinkDetector, EmojiAndTextsWithoutSpacesEndALink) {
  expectAll({
      {"http://example.com\U0001F600", {"http://example.com"}},
      {"http://example.com/a\U0001F468\u200D\U0001F469\u200D\U0001F467!", {"http://example.com/a"}},
      {"example.com\u2764\uFE0F", {"http://example.com"}},
      {"\U0001F600http://example.com/", {"http://example.com/"}},
      {"\U0001F600example.com\U0001F1E9\U0001F1EA", {"http://example.com"}},
      {"http://example.com\u4F60\u597D", {"http://example.com"}},
      {"\u770Bhttp://example.com/abc\u5427", {"http://example.com/abc%E5%90%A7"}},
      {"\u770Bexample.com\u5427", {"http://example.com"}},
      {"http://example.com\u3002\u8C22\u8C22", {"http://example.com"}},
      {"http://example.com/a\uFF0C\u7136\u540E", {"http://example.com/a"}},
      {"http://example.com/\u8DEF\u5F84/x", {"http://example.com/%E8%B7%AF%E5%BE%84/x"}},
      {"http://example.com/?q=\u6771\u4EAC", {"http://example.com/?q=%E6%9D%B1%E4%BA%AC"}},
      {"http://example.com/a\u00A0b", {"http://example.com/a"}},
      {"http://example.com/a\u200Bb", {"http://example.com/a"}},
  });
}

TEST(LinkDetector, ALinkIsWholeOrNone) {
  expectAll({
      // International letters, marks and inner punctuation anywhere in a path.
      {"https://ja.example.org/wiki/iPhone\u306E\u6B74\u53F2",
       {"https://ja.example.org/wiki/iPhone%E3%81%AE%E6%AD%B4%E5%8F%B2"}},
      {"http://example.org/a\u30FB\u30D6x.", {"http://example.org/a%E3%83%BB%E3%83%96x"}},
      {"http://example.org/Col\u00B7lecci\u00F3", {"http://example.org/Col%C2%B7lecci%C3%B3"}},
      {"http://example.org/it\u2019s", {"http://example.org/it%E2%80%99s"}},
      {"\u2018http://example.org/it\u2019 s", {"http://example.org/it"}},
      // Symbols of a host, and in a path as a part of it.
      {"https://i\u2764.ws/x", {"https://xn--i-7iq.ws/x"}},
      {"https://i\u2764\uFE0F.ws/x", {"https://xn--i-7iq.ws/x"}},
      {"i\u2764.ws/x", {"http://xn--i-7iq.ws/x"}},
      {"\u2764.ws/x", {"http://xn--qei.ws/x"}},
      {"http://example.org/\u2764\uFE0F", {"http://example.org/%E2%9D%A4%EF%B8%8F"}},
      {"http://example.org/a\u2764b", {"http://example.org/a%E2%9D%A4b"}},
      {"http://example.org/?q=\u2764", {"http://example.org/?q=%E2%9D%A4"}},
      {"http://example.org/a\u2764\u2764 b", {"http://example.org/a"}},
      {"http://example.org\u2764\u2764/", {"http://example.org"}},
      // Full stops that a browser takes for one.
      {"http://example\uFF0Ecom/", {"http://example.com/"}},
      {"http://example\u3002com/a", {"http://example.com/a"}},
      {"http://example\uFF61com", {"http://example.com"}},
      {"http://example\u2024com", {"http://example.com"}},
      {"http://\u4F8B\u5B50\u3002\u4E2D\u56FD/", {"http://xn--fsqu00a.xn--fiqs8s/"}},
      {"http://example.com\u4F60\u597D.cn/x", {"http://example.xn--com-069dj67b.cn/x"}},
      {"evil\u3002com and www\uFF0Eevil.com", {"http://evil.com", "http://www.evil.com"}},
      {"evil\u3002com", {"http://evil.com"}},
      {"evil\uFF0Ecom", {"http://evil.com"}},
      {"evil\uFF61com", {"http://evil.com"}},
      {"evil\u2024com", {"http://evil.com"}},
      {"\u53BB\u5427\u3002com", {}},
      {"\u3002\u3002", {}},
      // Empty ports and labels.
      {"http://example.com:/a", {"http://example.com:/a"}},
      {"http://example.com./a", {"http://example.com./a"}},
      {"http://example.com.:80/a", {"http://example.com.:80/a"}},
      {"http://example.com.?a=b", {"http://example.com.?a=b"}},
      {"http://example.com.#a", {"http://example.com.#a"}},
      {"http://example.com.?", {"http://example.com"}},
      {"http://example.com.: see", {"http://example.com"}},
      {"http://example.com:", {"http://example.com"}},
      {"http://example.com:65535/a", {"http://example.com:65535/a"}},
      {"http://example.com:65536/a", {}},
      {"http://example.com:8x", {"http://example.com"}},
      // Stray percent signs.
      {"http://example.com/50%off/%4", {"http://example.com/50%25off/%254"}},
      {"http://example.com/50%", {"http://example.com/50"}},
      // Mail addresses keep no empty label.
      {"joe@example.com./x", {"mailto:joe@example.com"}},
  });
}

TEST(LinkDetector, SeveralLinksComeInOrderWithTheirPlaces) {
  const std::string text = "a http://a.com/x,http://b.com/y;www.c.com and d@e.com\nf.org";
  expectAll({{text, {"http://a.com/x", "http://b.com/y", "http://www.c.com", "mailto:d@e.com", "http://f.org"}}});
  const auto links = LinkDetector().links(text);
  EXPECT_EQ(text.substr(links[0].begin, links[0].end - links[0].begin), "http://a.com/x");
  EXPECT_EQ(text.substr(links[3].begin, links[3].end - links[3].begin), "d@e.com");
  EXPECT_EQ(links[4].end, text.size());
  EXPECT_EQ(links[4].scheme, "http");
}

TEST(LinkDetector, DamagedUtf8IsSafe) {
  expectAll({
      {"http://example.com/a\xFF", {"http://example.com/a"}},
      {"http://example.com\xF0\x9F", {"http://example.com"}},
      {"\xE4\xB8", {}},
      {"\xC3.com\xC3", {}},
      {std::string("a.com\0b.com", 11), {"http://a.com", "http://b.com"}},
  });
}

TEST(LinkDetector, HostileTextsOfAnyLengthAreReadToTheirEnd) {
  std::vector<std::string> pieces = {"a.a.",        "http://",
                                     "http://a/(",  "(",
                                     "[",           "@",
                                     "a@",          "a@a.",
                                     ".",           "a..",
                                     "a.com.",      "a.com..",
                                     "a.com,",      "http://a@",
                                     "www.",        "mailto:a@",
                                     "tel:1",       "http://a/)",
                                     "%",           "\u4F60a.com",
                                     "a.com\u4F60", "\u00FC.",
                                     "-",           "a+",
                                     "a.me+",       "http://[::1]",
                                     "://",         ":",
                                     "{(",          "http://a/%41",
                                     "a.com/(",     "'http://a/'",
                                     "_",           "a-",
                                     "\u0301",      "x://a://",
                                     "\u2764.",     "a\u3002",
                                     "\u3002",      "http://a\u2764",
                                     "\u2764"};
  for (const std::string& piece : pieces) {
    std::string text;
    while (text.size() < 100'000) text += piece;
    EXPECT_EQ(LinkDetector().containsLink(text), !LinkDetector().links(text).empty()) << piece;
  }
}

TEST(LinkDetector, RandomTextsGiveOrderedLinksInsideTheText) {
  std::mt19937 random(11);
  const std::vector<std::string> pieces = {"a",  "com",     ".",          "..", "http://", "www.",   "@",      "/",
                                           ":",  "8080",    "(",          ")",  "[",       "]",      "%",      "%41",
                                           " ",  "\u4F60",  "\u00FC",     "'",  "-",       "?",      "#",      "\xFF",
                                           "so", "mailto:", "\U0001F600", ",",  "\u3002",  "\uFF0E", "\u2019", "ws"};
  for (int round = 0; round < 4'000; ++round) {
    std::string text;
    for (unsigned count = random() % 24; count > 0; --count) text += pieces[random() % pieces.size()];
    std::size_t last = 0;
    for (const auto& link : LinkDetector().links(text)) {
      ASSERT_GE(link.begin, last) << text;
      ASSERT_LT(link.begin, link.end) << text;
      ASSERT_LE(link.end, text.size()) << text;
      ASSERT_TRUE(text::isAscii(link.absoluteUrl)) << text;
      ASSERT_EQ(link.absoluteUrl.find(' '), std::string::npos) << text;
      last = link.end;
    }
  }
}

TEST(LinkDetector, AZeroByteDoesNotCutTheCheckOfAnAddressShort) {
  using namespace std::string_literals;
  EXPECT_TRUE(LinkDetector().links("http://[::1\0\u00E9]/"s).empty());
  EXPECT_EQ(LinkDetector().links("http://[::1]/").size(), 1U);
}

}  // namespace
}  // namespace pellora

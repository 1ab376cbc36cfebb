// The head office's list of registers: what a line may say, and the line
// named when it says something else.
#include "registers_file.h"

#include <gtest/gtest.h>

namespace varnolo::collect {
namespace {

// Each line that is neither blank nor a comment holds a name, a URL, a token file and an optional
// CA file. The words may be split by spaces or tabs, and leading blanks are allowed.
TEST(RegistersFile, ReadsNamesUrlsTokensAndCaFilesSkippingCommentsAndBlanks) {
  std::vector<RegisterSource> out;
  std::string error;
  ASSERT_TRUE(
      ParseRegisters("# the chain\n\n"
                     "store-1  http://10.1.0.5:8080/  /etc/t1\n"
                     "  store_2.b\thttps://till2.shop.lan:8443 /etc/t2 /etc/ca.pem\n",
                     out, error))
      << error;
  // The comment line and the blank line yield no entry, so only the two register lines count.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "store-1");
  EXPECT_EQ(out[0].url, "http://10.1.0.5:8080") << "a trailing slash is dropped";
  EXPECT_EQ(out[0].tokenFile, "/etc/t1");
  // A line of three words leaves the CA file empty.
  EXPECT_EQ(out[0].caFile, "");
  EXPECT_EQ(out[1].name, "store_2.b");
  EXPECT_EQ(out[1].caFile, "/etc/ca.pem");
}

TEST(RegistersFile, NamesTheLineAndWhatIsWrongWithIt) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"store-1 http://a:1\n", "line 1: expected a name, the service's URL, its token file"},
      {"a http://a:1 t ca extra\n", "found 5 words"},
      {"# x\nstore/1 http://a:1 t\n", "line 2: the name \"store/1\" is not"},
      {"s ftp://a:1 t\n", "line 1: \"ftp://a:1\" is not a service URL"},
      {"s http:// t\n", "is not a service URL"},
      {"s http://:80 t\n", "is not a service URL"},
      {"s http://a:1 t ca.pem\n", "a CA file is given for http://a:1, which is not https://"},
      {"s http://a:1 t\ns https://b:2 u\n", "line 2: the name \"s\" is given twice"},
      {"# only comments\n\n", "no register is listed"},
  };
  for (const auto& c : cases) {
    std::vector<RegisterSource> out;
    std::string error;
    // Every case must fail. An empty list after only comments is refused as well, not accepted as
    // zero registers.
    EXPECT_FALSE(ParseRegisters(c.text, out, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
  }
}

// A path that cannot be read and a path that is a folder get different messages.
TEST(RegistersFile, AFileThatCannotBeReadIsNamed) {
  std::vector<RegisterSource> out;
  std::string error;
  EXPECT_FALSE(ReadRegisters("/nonexistent/registers", out, error));
  EXPECT_EQ(error, "cannot read the registers file /nonexistent/registers");
  EXPECT_FALSE(ReadRegisters("/tmp", out, error));
  EXPECT_EQ(error, "the registers file /tmp is a folder");
}

}  // namespace
}  // namespace varnolo::collect

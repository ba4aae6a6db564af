/*
 * Checks how page text is made ready: a single pass that fills placeholders, and JSON text built
 * so that it can stand inside a script element. Whole output strings are compared, so a changed
 * space, order or escape shows.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/json.h"
#include "io/template_fill.h"

namespace {

TEST(TemplateFill, ReplacesNamedPlaceholdersOnceAndLeavesTheRest) {
  const std::vector<Placeholder> values{{"INK", "#333"}, {"MODULE", "a@INK@b"}, {"EMPTY", ""}};
  const struct {
    const char* text;
    const char* filled;
  } cases[] = {
      {"color:@INK@;border:@INK@", "color:#333;border:#333"},
      // A value's own text is not read for placeholders.
      {"<script>@MODULE@</script>", "<script>a@INK@b</script>"},
      {"[@EMPTY@]", "[]"},
      // Placeholders not named, stray and unpaired signs stay as written.
      {"@media screen{@OTHER@}", "@media screen{@OTHER@}"},
      {"user@host @INK@", "user@host #333"},
      {"@@INK@", "@#333"},
      {"@INK", "@INK"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(filledTemplate(c.text, values), c.filled) << c.text;
}

TEST(Json, StringsCannotEndTheirScriptAndObjectsKeepTheirOrder) {
  EXPECT_EQ(jsonString("plain \xce\xa6"), "\"plain \xce\xa6\"");
  EXPECT_EQ(jsonString("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\u000ad\\u0001\"");
  // Escaping < alone is enough to break both the closing tag and the comment opening.
  EXPECT_EQ(jsonString("</script><!--"), "\"\\u003c/script>\\u003c!--\"");
  EXPECT_EQ(jsonArray({}), "[]");
  EXPECT_EQ(JsonObject().text(), "{}");
  // field() takes text that is already JSON: 30 and null come out unquoted, while strings go
  // through jsonString first.
  EXPECT_EQ(JsonObject()
                .field("rows", "30")
                .field("labels", jsonArray({jsonString("A_N"), jsonString("TOT")}))
                .field("a", "null")
                .text(),
            "{\"rows\":30,\"labels\":[\"A_N\",\"TOT\"],\"a\":null}");
}

}  // namespace

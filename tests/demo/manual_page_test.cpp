// SPDX-License-Identifier: MIT
// manual_page_test.cpp -- the manual page and --help name the same options with the same defaults
#include "demo/options.h"
#include "harness/read_file.h"
#include "player/audio_output.h"
#include "player/player.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each run of whitespace first becomes one space, so at most one is left at either end for the
// second pass to strip: "  --fps N   rate " ends as "--fps N rate". Texts joined from several
// lines can then be searched for a phrase that was broken across them.
std::string squeezed(const std::string& text)
{
    return std::regex_replace(std::regex_replace(text, std::regex("\\s+"), " "), std::regex("^ | $"), "");
}

// The manual page's text without its markup: "\-" as "-", no font macros, no quotes.
std::string plain(std::string line)
{
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex(R"(\\\(mu)"), "x");
    line = std::regex_replace(line, std::regex(R"(\\&)"), "");
    // Matches only at the start of the line and only when a space or the end follows, so .TP, .PP
    // and .SH are untouched. With the other steps, .BI \-\-fps " n" becomes --fps  n; the double
    // space goes later, in squeezed().
    line = std::regex_replace(line, std::regex("^\\.(B|I|BI|BR|IR|RB)( |$)"), "");
    line = std::regex_replace(line, std::regex("\""), "");
    return line;
}

// The entries (.TP) of one section of the manual page, by their first word:
// "--fps" -> "--fps n The capture's frame rate, ...".
std::map<std::string, std::string> manualEntries(const std::string& page, const std::string& section)
{
    std::map<std::string, std::string> entries;
    std::istringstream in(page);
    bool inSection = false, tag = false;
    std::string key;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) {
            // The whole heading line must match. Clearing the key stops the last entry of one
            // section from taking in text of the next.
            inSection = line == ".SH " + section;
            key.clear();
            continue;
        }
        if (!inSection)
            continue;
        if (line == ".TP") {
            tag = true;
            continue;
        }
        // A plain paragraph ends the entry; its text is dropped until the next .TP names a new
        // key.
        if (line.rfind(".PP", 0) == 0) {
            key.clear();
            continue;
        }
        const std::string text = plain(line);
        if (tag) {
            // The tag line gives the key up to its first space or comma, or whole if it has
            // neither. It is also appended below, so an entry's text starts with its own name.
            key = text.substr(0, text.find_first_of(" ,"));
            tag = false;
        }
        if (!key.empty())
            entries[key] += " " + text;
    }
    for (auto& [name, text] : entries)
        text = squeezed(text);
    return entries;
}

// --help's options with their text: "--fps" -> "--fps N capture frame rate (default 60, 1 to 1000)".
std::map<std::string, std::string> helpEntries(const std::string& help)
{
    std::map<std::string, std::string> entries;
    std::istringstream in(help);
    std::string key;
    const std::regex option("^  (--[a-z-]+)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // An option line has exactly two spaces before the dashes. Lines indented by four or more
        // continue the current option; any other line, a blank one included, ends it.
        if (std::regex_search(line, m, option))
            key = m[1];
        else if (line.rfind("    ", 0) != 0)
            key.clear();
        if (!key.empty())
            entries[key] += " " + line;
    }
    for (auto& [name, text] : entries)
        text = squeezed(text);
    return entries;
}

// Each phrase runs from "default" up to a comma, semicolon or closing bracket: "(default 60, 1 to
// 1000)" yields "default 60".
std::vector<std::string> defaults(const std::string& text)
{
    std::vector<std::string> found;
    const std::regex phrase("default:? [^,;)]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), phrase); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

class ManualPage : public ::testing::Test {
protected:
    const std::string page = readFile(DEMO_MANUAL_PAGE);
    // Must stay declared after page: members are initialised in declaration order, and this one is
    // parsed from it.
    const std::map<std::string, std::string> options = manualEntries(page, "OPTIONS");
};

TEST_F(ManualPage, NamesEveryOptionOfTheHelpWithTheSameDefaults)
{
    ASSERT_FALSE(page.empty()) << DEMO_MANUAL_PAGE;
    const char* const argv[] = {"demo640", "--help"};
    const std::map<std::string, std::string> help = helpEntries(parseOptions(2, argv).text);
    // Guards against a help layout that helpEntries() no longer recognises, which would leave the
    // loop below with nothing to compare.
    ASSERT_GE(help.size(), 12u);
    for (const auto& [name, text] : help) {
        SCOPED_TRACE(name);
        const auto entry = options.find(name);
        if (entry == options.end()) {
            ADD_FAILURE() << "the manual page has no entry for " << name;
            continue;
        }
        for (const std::string& value : defaults(text))
            EXPECT_NE(entry->second.find(value), std::string::npos)
                << "--help says \"" << value << "\", the manual page: " << entry->second;
    }
    // The reverse direction compares names only; defaults are checked from the help's side.
    for (const auto& [name, text] : options)
        EXPECT_TRUE(help.count(name)) << "--help does not know the manual page's " << name;
}

TEST_F(ManualPage, GivesTheSoundServersQueueThePlayerAsksFor)
{
    const std::map<std::string, std::string> environment = manualEntries(page, "ENVIRONMENT");
    const auto entry = environment.find("PULSE_LATENCY_MSEC");
    ASSERT_NE(entry, environment.end());
    // The expected phrases are built from the player's constants, so changing one of those means
    // changing the page's wording too.
    for (const std::string& says :
         {std::to_string(Player::serverQueueMs) + " ms unless set",
          "from " + std::to_string(shortestServerQueueMs) + " to " + std::to_string(longestServerQueueMs)})
        EXPECT_NE(entry->second.find(says), std::string::npos) << says << " in: " << entry->second;
}

}   // namespace

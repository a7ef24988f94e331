// SPDX-License-Identifier: MIT
// progress_test.cpp -- the progress line's text and its in-place updates
#include "capture/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(Progress, LineText)
{
    struct Case {
        ProgressInfo info;
        const char* line;
    };
    const Case cases[] = {
        {{120, 3000, 3, 12, 57.3}, "frame 120/3000  pos 3 row 12    4.0%  57.3 fps  0:51 left"},
        {{5, 0, 0, 0, 0}, "frame 5  pos 0 row 0   --.-%  --.- fps  --:-- left"},   // nothing known yet
        {{5, 100, 0, 1, 0}, "frame 5/100  pos 0 row 1    5.0%  --.- fps  --:-- left"},
        {{0, 1000000, 0, 0, 100}, "frame 0/1000000  pos 0 row 0    0.0%  100.0 fps  2:46:40 left"},
        {{3001, 3000, 48, 0, 60}, "frame 3001/3000  pos 48 row 0  100.0%  60.0 fps  0:00 left"},   // estimate passed
        // A capture in several processes: no one position, the time left from all the work done.
        {{300, 1200, -1, 0, 50, 95.2}, "frame 300/1200   25.0%  50.0 fps  1:36 left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatProgress(c.info), c.line);
}

TEST(Progress, MeterRewritesOneLineAndEndsIt)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        ProgressMeter meter(out);
        meter.update({1, 10, 0, 0, 0});
        meter.update({2, 10, 0, 0, 0});   // within 100 ms: skipped
        // Comes just as soon after the first update, but the final line must not be skipped.
        meter.finish({10, 10, 1, 2, 0});
    }
    std::rewind(out);
    std::string text;
    // An int keeps EOF distinct from every character value.
    for (int c; (c = std::fgetc(out)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(out);
    EXPECT_EQ(text.find("frame 2/"), std::string::npos);
    ASSERT_EQ(text.front(), '\r');
    EXPECT_NE(text.find("\rframe 10/10  pos 1 row 2  100.0%"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    // The first newline is also the last character, so there is only one.
    EXPECT_EQ(text.find('\n'), text.size() - 1);   // one line, updated in place
}

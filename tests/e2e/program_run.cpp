// program_run.cpp -- fork and exec of the demo, PNG reading through libpng's simplified interface
#include "tests/e2e/program_run.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

// Starts a program in a chosen folder and waits for it without a time limit, and gives tests
// scratch folders and decoded PNG frames. Everything between fork and execv changes the child
// alone, so the test process keeps its own directory, output and DISPLAY.
int runProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& folder)
{
    const pid_t child = fork();
    if (child == 0) {
        // _exit skips the exit handlers and buffered output inherited from the test process. 126
        // marks a folder that cannot be entered, 127 a failed execv.
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int null = open("/dev/null", O_WRONLY);   // the mesh loader's lines
        if (null >= 0)
            dup2(null, STDOUT_FILENO);
        unsetenv("DISPLAY");
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A death by signal maps above 128, so SIGSEGV (11) gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Image readPng(const fs::path& path)
{
    Image image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    // Clearing drops partly decoded pixels.
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
        image.rgb.clear();
    return image;
}

fs::path framePath(const fs::path& folder, int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", index);
    return folder / name;
}

fs::path scratchFolder(const std::string& name)
{
    // Null outside a running test, so call this only from within one. Process id, suite and test
    // name keep parallel runs apart.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder = fs::temp_directory_path() /
                            ("e2e_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name() +
                             "_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

} // namespace e2e

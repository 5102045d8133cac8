// The command-line help printer's layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "framework/cmdline.h"
#include "framework/translate.h"
#include "framework/translate_ids.h"
#include "system/sys.h"

namespace {

// Runs f with standard output going to a temporary file; returns what it wrote.
template <typename F>
std::string capture_stdout(F f)
{
    // Anything already waiting in stdio's buffer must go to the real output first, or it would end
    // up in the temporary file.
    std::fflush(stdout);
    FILE *tmp = std::tmpfile();
    // The duplicate is the way back to the real output once dup2 has pointed the standard
    // descriptor elsewhere.
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(tmp), STDOUT_FILENO);
    f();
    // What f printed may still be buffered; flushed after the restore, it would miss the temporary
    // file.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    std::rewind(tmp);
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) {
        out.append(buf, n);
    }
    std::fclose(tmp);
    return out;
}

} // namespace

TEST(SysHelp, ParameterTextOnlyForOptionsWithArgumentAndText)
{
    const cmdline_option_t options[] = {
        {"-withparam", SET_RESOURCE, 1, nullptr, nullptr, "A", nullptr, IDCLS_P_NAME, IDCLS_P_NUMBER},
        {"-noparamtext", SET_RESOURCE, 1, nullptr, nullptr, "B", nullptr, 0, IDCLS_P_NAME},
        {"+noarg", SET_RESOURCE, 0, nullptr, nullptr, "C", nullptr, IDCLS_P_NAME, IDCLS_P_NUMBER},
    };
    // The expected text comes from the same lookup the printer's ids go through, so no wording is
    // fixed here. An empty name would hide a missing parameter text.
    std::string name = translate_text(IDCLS_P_NAME);
    std::string number = translate_text(IDCLS_P_NUMBER);
    ASSERT_FALSE(name.empty());

    std::string out = capture_stdout([&] { sys_cmdline_show_help(3, options); });
    EXPECT_EQ(out, "\nAvailable command-line options:\n\n"
                   "-withparam " + name + "\n\t" + number + "\n"
                   "-noparamtext\n\t" + name + "\n"
                   "+noarg\n\t" + number + "\n"
                   "\n");
}

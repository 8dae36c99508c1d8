// The table generator fails the build, with a message that names the files, on tables the lookup
// could not serve.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// One generator run. exitStatus stays -1 when the shell could not be started or the process did
// not exit normally. output holds standard output and standard error together.
struct GenRun
{
    int exitStatus = -1;
    std::string output;
};

class ResourceTableGen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name make the directory distinct per test and per run.
        // remove_all first clears anything an earlier aborted run left there.
        dir = fs::temp_directory_path() /
              ("twv_resource_gen_" + std::to_string (::getpid()) + "_" + info->name());
        fs::remove_all (dir);
        fs::create_directories (dir);
    }
    void TearDown() override { fs::remove_all (dir); }

    std::string makeFile (const std::string& name)
    {
        std::ofstream (dir / name) << "x";
        return (dir / name).string();
    }

    // Runs the generator through the shell, standard error folded into the output.
    GenRun generate (const std::vector<std::string>& files)
    {
        // The arguments are the generator binary, the C++ and assembly outputs inside the test
        // directory, a symbol name, then the resource files in the given order.
        std::vector<std::string> args{TWV_RESOURCE_TABLE_GEN, (dir / "t.cpp").string(),
                                      (dir / "t.S").string(), "twv_res_test"};
        args.insert (args.end(), files.begin(), files.end());
        std::string command;
        // Each argument is wrapped in single quotes so a path with a space, such as "a b.txt",
        // reaches the generator as one argument.
        for (const auto& arg : args)
            command.append (1, '\'').append (arg).append ("' ");
        command.append ("2>&1");
        GenRun run;
        FILE* pipe = ::popen (command.c_str(), "r");
        if (pipe == nullptr)
            return run;
        std::array<char, 256> buffer;
        while (std::fgets (buffer.data(), buffer.size(), pipe) != nullptr)
            run.output += buffer.data();
        const int status = ::pclose (pipe);
        // pclose gives the wait status, and the exit code is taken only on a normal exit, so a
        // crash reads as -1 and never as 0 or 1.
        run.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        return run;
    }

    fs::path dir;
};

TEST_F (ResourceTableGen, WritesATableForDistinctNames)
{
    const auto run = generate ({makeFile ("one.txt"), makeFile ("two-x.txt")});
    EXPECT_EQ (run.exitStatus, 0) << run.output;
    EXPECT_TRUE (fs::exists (dir / "t.cpp"));
    EXPECT_TRUE (fs::exists (dir / "t.S"));
}

TEST_F (ResourceTableGen, RefusesTablesTheLookupCannotServe)
{
    struct Case
    {
        std::vector<std::string> files;
        bool create;
        std::string message;
    };
    // Each case only checks that its message appears in the output, so the two identical "Aa"/"BB"
    // cases test two separate parts of one message.
    const Case cases[] = {
        {{"a-b.txt", "ab.txt"}, true, "both give the resource name 'ab_txt'"},
        {{"same.txt", "same.txt"}, true, "both give the resource name 'same_txt'"},
        // "Aa" and "BB" hash alike, and so does everything that follows them.
        {{"Aa.txt", "BB.txt"}, true, "resource names 'Aa_txt'"},
        {{"Aa.txt", "BB.txt"}, true, "have the same hash"},
        {{"a b.txt"}, true, "holds characters other than ASCII letters, digits and '_'"},
        {{"missing.bin"}, false, "cannot read resource file"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> paths;
        for (const auto& f : c.files)
            paths.push_back (c.create ? makeFile (f) : (dir / f).string());
        const auto run = generate (paths);
        EXPECT_EQ (run.exitStatus, 1) << c.message;
        EXPECT_NE (run.output.find (c.message), std::string::npos) << run.output;
    }
}

} // namespace

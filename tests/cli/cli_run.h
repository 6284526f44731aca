// Runs the built kolvena-cli with arguments and collects its exit code and output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kv::test {

// Runs the tool through the shell with its output sent to two scratch files, which are read back
// and deleted afterwards. The process id and a running counter keep file names of different
// processes and successive runs apart. Input files come from write_temp and stay until the caller
// removes them.
struct CliResult {
    int code = -1;
    std::string out, err;
};

// Arguments are passed through the shell single-quoted, so they may hold spaces.
inline CliResult run_cli(const std::vector<std::string>& args, const std::string& scratch = "/tmp") {
    static int n = 0;
    const std::string base = scratch + "/kolvena-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
    std::string cmd = "'" KOLVENA_CLI "'";
    for (const std::string& a : args) {
        std::string q;
        // A quote closes the quoted stretch, adds an escaped quote and opens a new one: a'b is
        // sent as 'a'\''b'.
        for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        cmd += " '" + q + "'";
    }
    cmd += " >'" + base + ".out' 2>'" + base + ".err' </dev/null";
    const int status = std::system(cmd.c_str());
    CliResult r;
    // The status is a wait status, not the exit code itself; -1 means there was no normal exit.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto slurp = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        std::remove(p.c_str());
        return s.str();
    };
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    return r;
}

inline std::string write_temp(const std::string& name, const std::string& text) {
    const std::string p = "/tmp/kolvena-cli-test-" + std::to_string(::getpid()) + "-" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

}  // namespace kv::test

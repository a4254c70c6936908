/*
 * Runs a program for a test in a run folder. StartExe turns the options into a Command and starts
 * it, FinishExe moves the collected output into the ExeRun, and RunExe does one after the other.
 */
#include "testkit.h"

namespace fs = std::filesystem;

namespace testkit {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string w;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '\'') {
            quoted = !quoted;
            // A quote alone counts as a word, so '' gives an empty one; quoted parts join their
            // neighbours: a'b c'd is the single word ab cd.
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    if (any) out.push_back(w);
    return out;
}

ExeProcess StartExe(const std::string& exe, const std::string& script,
                    const std::vector<std::string>& env, const ExeOptions& options,
                    const Scratch* run_dir) {
    ExeProcess p;
    ExeRun& r = p.run;
    if (run_dir) r.dir = *run_dir;
    Command cmd;
    cmd.exe = exe;
    cmd.args = options.args;
    cmd.cwd = options.cwd.empty() ? r.drive() : options.cwd;
    std::error_code ec;
    fs::create_directories(cmd.cwd, ec);
    // PC_SCRIPT stands last so that back() can replace it; left bare, it removes an inherited
    // value.
    cmd.env = {"PC_DISPLAY=headless", "PC_SCRIPT"};
    if (!script.empty()) cmd.env.back() = "PC_SCRIPT=" + r.dir.write("run.script", script).string();
    // The caller's settings follow the defaults and so win over them.
    cmd.env.insert(cmd.env.end(), env.begin(), env.end());
    cmd.clean_env = options.clean_env;
    cmd.file_size_limit = options.file_size_limit;
    cmd.terminal_cols = options.terminal_cols;
    cmd.terminal_rows = options.terminal_rows;
    // Assigns the Process base alone; run already holds the folder the program is using.
    static_cast<Process&>(p) = StartProcess(cmd);
    return p;
}

ExeRun FinishExe(ExeProcess&& p) {
    ExeRun r = std::move(p.run);
    // Takes just the base of p, so run can be moved out before.
    Ended e = FinishProcess(std::move(p));
    r.status = e.status;
    r.out = std::move(e.out);
    r.err = std::move(e.err);
    return r;
}

ExeRun RunExe(const std::string& exe, const std::string& script,
              const std::vector<std::string>& env, const ExeOptions& options,
              const Scratch* run_dir) {
    return FinishExe(StartExe(exe, script, env, options, run_dir));
}

}  // namespace testkit

/*
 * Starts the server with one pipe to its standard input and one from its standard output, and
 * takes its two port numbers from the first line it prints. Command() writes a line down the first
 * pipe and gathers lines from the second through ReadLine(), which keeps bytes beyond the current
 * line for the next call. The constructor reports no failure, so a test asks Running() before
 * using the ports. The destructor closes the input, then waits for the process to end.
 */
#pragma once
// Our lobby server (build/lobbyserver) as a child process of a test: it
// listens on free ports of 127.0.0.1 only and takes control commands on its
// standard input (see tools/lobbyserver.cpp), each answered with "ok".

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/Types.h"

extern char** environ;

class GLobbyServerProcess
{
public:
    explicit GLobbyServerProcess(std::vector<std::string> extra = {})
    {
        int toChild[2], fromChild[2];
        // Close-on-exec keeps the test's own pipe ends out of the child. If the child held a copy
        // of its input's write end, it would never see that input close.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> args = {TESS_BINARY_DIR "/lobbyserver", "--bind", "127.0.0.1", "--port", "0",
                                         "--community-port", "0", "--control"};
        args.insert(args.end(), extra.begin(), extra.end());
        // These pointers lead into the strings of args, which must not change until the spawn is
        // done.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 do not carry the close-on-exec flag, so descriptors 0 and 1 stay
        // open in the server.
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        const bool spawned = posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        Input = toChild[1];
        Output = fromChild[0];
        if (!spawned)
        {
            Pid = -1;
            return;
        }
        const std::string first = ReadLine();
        unsigned hello = 0, community = 0;
        if (std::sscanf(first.c_str(), "lobbyserver hello %u community %u", &hello, &community) == 2)
        {
            HelloPort = uint16(hello);
            CommunityPort = uint16(community);
        }
    }

    ~GLobbyServerProcess()
    {
        if (Input >= 0)
            close(Input); // the server ends when its input closes
        if (Pid > 0)
        {
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // With WNOHANG, waitpid returns 0 while the server still runs. After 5 s it is killed,
            // and the blocking call then reaps it so that no zombie stays behind.
            while (waitpid(Pid, &status, WNOHANG) == 0)
                if (std::chrono::steady_clock::now() > deadline)
                {
                    kill(Pid, SIGKILL);
                    waitpid(Pid, &status, 0);
                    break;
                }
        }
        if (Output >= 0)
            close(Output);
    }

    bool Running() const { return Pid > 0 && HelloPort != 0; }

    // Sends a command and returns the lines it printed before "ok".
    std::vector<std::string> Command(const std::string& command)
    {
        const std::string line = command + "\n";
        if (write(Input, line.data(), line.size()) != ssize_t(line.size()))
            return {"write failed"};
        std::vector<std::string> lines;
        for (;;)
        {
            std::string answer = ReadLine();
            if (answer == "ok" || answer.empty())
                return lines;
            lines.push_back(answer);
        }
    }

    uint16 HelloPort = 0;
    uint16 CommunityPort = 0;

private:
    // One line of the server's output; empty after 5 s without one.
    std::string ReadLine()
    {
        // One deadline covers the whole line, so output that trickles in without a newline cannot
        // extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;)
        {
            const size_t end = Pending.find('\n');
            if (end != std::string::npos)
            {
                std::string line = Pending.substr(0, end);
                // One read may bring several lines: of "a\nok\n" this call returns "a", and the
                // next finds "ok" here without polling.
                Pending.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd entry{Output, POLLIN, 0};
            if (poll(&entry, 1, int(left.count())) <= 0)
                continue;
            char chunk[256];
            const ssize_t got = read(Output, chunk, sizeof chunk);
            if (got <= 0)
                return {};
            Pending.append(chunk, size_t(got));
        }
    }

    pid_t Pid = -1;
    int Input = -1;
    int Output = -1;
    std::string Pending;
};

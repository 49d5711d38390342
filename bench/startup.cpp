// Start-up cost: the engine's start (a window for rendering, the graphics
// device and GEngine::Initialize on the project's data, headless through
// SDL's offscreen driver as the gl tests run) beside a bare SDL + OpenGL
// program that opens a window and an OpenGL 4.5 context and clears once:
// the yardstick of what any program on this platform pays.
//
// Each start runs in a fresh process of this same program (so both load
// the same libraries, and a driver warmed by an earlier start does not
// flatter the later one); the child measures its own start and the parent
// reads the child's peak resident memory. The two kinds alternate so that
// the load of a shared machine falls on both alike; the figures are the
// medians. The engine's home (where it writes "engine.ini") is a scratch
// folder the parent makes for the run and removes after it: the first start
// writes the file there as a first run does, the later ones read it, and
// nothing is written into the checkout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <GL/glcorearb.h>
#include <SDL.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "platform/Events.h"

extern char** environ;

namespace
{
constexpr const char* kChildSwitch = "--startup-child";
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The bare program: video, a window, a 4.5 core context, one clear that
// the driver must really carry out.
bool BareStart()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr)
        return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr)
        return false;
    auto clear = reinterpret_cast<PFNGLCLEARPROC>(SDL_GL_GetProcAddress("glClear"));
    auto finish = reinterpret_cast<PFNGLFINISHPROC>(SDL_GL_GetProcAddress("glFinish"));
    if (clear == nullptr || finish == nullptr)
        return false;
    clear(GL_COLOR_BUFFER_BIT);
    finish();
    return true;
}

// The engine as the game starts it: its home first on the search path, then
// the project's data (the source folder's data, then the build's generated
// data), a window made for rendering, the engine on it.
bool EngineStart(const char* home)
{
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(home));
    paths.Add(GBaseString<char>(TESS_SOURCE_DIR "/data"));
    paths.Add(GBaseString<char>(TESS_BINARY_DIR "/data"));
    GetFileSystem().SetSearchPaths(paths, home);
    EngineInit::RegisterHandleKinds();
    std::string failure;
    GWindowHandle window = Platform::CreateToolkitWindow("tessarine", kWidth, kHeight, true, &failure);
    if (window == nullptr)
        return false;
    GEngine* engine = new GEngine();
    uint32 width = 0, height = 0;
    return engine->Initialize(window, 0, true, true, nullptr, false, false, width, height) == 0;
}

// A child's whole life: start, print the seconds it took, end without
// tearing down (tear-down is not part of a start).
int Child(const char* kind, const char* home)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = std::strcmp(kind, "engine") == 0 ? EngineStart(home) : BareStart();
    const double seconds = Seconds(start);
    if (!ok)
        return 2;
    std::printf("%.9f\n", seconds);
    std::fflush(stdout);
    _exit(0);
}

struct Run
{
    bool Ok = false;
    double Seconds = 0;
    double PeakMB = 0;
};

// The run's scratch home for the engine's children.
std::string g_StartupHome;

// Starts this program as a child of the given kind and collects its time
// and its peak resident set.
Run Spawn(const char* kind)
{
    Run run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(kChildSwitch), const_cast<char*>(kind),
                    const_cast<char*>(g_StartupHome.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, size_t(n));
    }
    close(pipeEnds[0]);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.Seconds = std::strtod(text.c_str(), nullptr);
    run.PeakMB = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    run.Ok = run.Seconds > 0;
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

constexpr int kPairs = 7;

void EngineStartupBesideBareProgram(benchmark::State& state)
{
    std::vector<double> engineTime, bareTime, engineMB, bareMB;
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs; ++i)
        {
            const Run bare = Spawn("bare");
            const Run engine = Spawn("engine");
            if (!bare.Ok || !engine.Ok)
            {
                state.SkipWithError(!bare.Ok ? "the bare program did not start" : "the engine did not start");
                return;
            }
            bareTime.push_back(bare.Seconds);
            bareMB.push_back(bare.PeakMB);
            engineTime.push_back(engine.Seconds);
            engineMB.push_back(engine.PeakMB);
        }
        state.SetIterationTime(Median(engineTime));
    }
    state.counters["engine_ms"] = 1000 * Median(engineTime);
    state.counters["bare_ms"] = 1000 * Median(bareTime);
    state.counters["time_ratio"] = Median(engineTime) / Median(bareTime);
    state.counters["engine_MB"] = Median(engineMB);
    state.counters["bare_MB"] = Median(bareMB);
    state.counters["rss_ratio"] = Median(engineMB) / Median(bareMB);
}
} // namespace

BENCHMARK(EngineStartupBesideBareProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kChildSwitch) == 0)
        return Child(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    char home[] = "/tmp/bench_startup_XXXXXX";
    if (mkdtemp(home) == nullptr)
    {
        std::fprintf(stderr, "bench_startup: no scratch folder: %s\n", std::strerror(errno));
        return 1;
    }
    g_StartupHome = home;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_StartupHome, ignored);
    return 0;
}

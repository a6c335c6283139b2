// The saves whose names are searched in the folder: the save of an ending (a full text log and
// a full element ring) and the automatic save of a full text log, in a folder that already holds
// so many earlier saves, named in lower case as another system may have left them.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime.h"
#include "recording/recording.h"
#include "state/program_state.h"
#include "state/recording_state.h"
#include "station/station.h"

namespace {

// A folder of its own holding `files` earlier saves, dati0.cw ... and dati0.cwe ... in turn.
class SaveFolder {
public:
    explicit SaveFolder(int files) {
        std::string path = (std::filesystem::temp_directory_path() / "didah-bench-XXXXXX").string();
        if (!mkdtemp(path.data())) std::abort();
        path_ = path;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        for (int n = 0; n < files; ++n) std::ofstream("dati" + std::to_string(n) + (n % 2 ? ".cw" : ".cwe"));
        platform::MachineConfig config;
        config.virtualTime = true;
        platform::initMachine(config);
        platform::attachFrontEnd(nullptr);
        platform::setScreenMode(platform::ScreenMode::Ega);
    }
    ~SaveFolder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }
    // Removes what a save wrote, so that every iteration finds the same folder.
    static void removeSaves() {
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().filename().string().rfind("DATI", 0) == 0) std::filesystem::remove(e.path());
    }

private:
    std::filesystem::path path_, previous_;
};

void fullLogs() {
    didah::resetProgramState();
    didah::routeStationEvents();
    for (int i = 0; i < didah::kTextStoreLimit; ++i) didah::logs.appendText('e');
    for (int i = 0; i <= didah::kElementRingLast; ++i) didah::appendElement(static_cast<int16_t>(i % 2 ? 12 : -12));
}

void BM_EndingSave(benchmark::State& state) {
    SaveFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        SaveFolder::removeSaves();
        fullLogs();
        state.ResumeTiming();
        bool allSaved = false;
        benchmark::DoNotOptimize(didah::saveAtEnding("ended by SIGTERM", &allSaved));
        if (!allSaved) state.SkipWithError("not saved");
    }
}
BENCHMARK(BM_EndingSave)->Arg(0)->Arg(1000)->Arg(6000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutomaticSave(benchmark::State& state) {
    SaveFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        SaveFolder::removeSaves();
        fullLogs();
        state.ResumeTiming();
        didah::autoSaveText();
        if (didah::logs.textLogCount != 0) state.SkipWithError("not saved");
    }
}
BENCHMARK(BM_AutomaticSave)->Arg(0)->Arg(6000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

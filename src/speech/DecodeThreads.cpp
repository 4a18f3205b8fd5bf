#include "DecodeThreads.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr int kMostThreads = 8;
constexpr int kRunnableSamples = 9;

int readInt(const std::string &path, int fallback)
{
    std::ifstream in(path);
    int v = fallback;
    return (in >> v) ? v : fallback;
}

// "procs_running" of /proc/stat: runnable threads on the whole machine, this one included.
int runnableNow()
{
    std::ifstream in("/proc/stat");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "procs_running" && (in >> value))
            return static_cast<int>(std::min<long>(value, INT_MAX));
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 1;
}

// The CPU quota of this process's control group (v2 "cpu.max", v1 "cpu.cfs_quota_us"), in processors.
double cgroupQuota()
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
        if (controllers.empty()) {
            std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
            std::string quota;
            double period = 0;
            if (max >> quota >> period && quota != "max" && period > 0)
                return std::stod(quota) / period;
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            for (const char *mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                const int quota = readInt(std::string(mount) + path + "/cpu.cfs_quota_us", -1);
                const int period = readInt(std::string(mount) + path + "/cpu.cfs_period_us", 0);
                if (quota > 0 && period > 0)
                    return static_cast<double>(quota) / period;
            }
        }
    }
    return 0;
}

} // namespace

namespace DecodeThreads {

int choose(const Processors &p)
{
    int usable = std::max(1, std::min(p.allowed, p.physical));
    if (p.quota > 0)
        usable = std::min(usable, std::max(1, static_cast<int>(std::floor(p.quota))));
    // The scheduler shares the processors among all runnable threads, so the workers get about
    // usable / (usable + others) of them: that many workers, each likely to have a processor when
    // the others reach the barrier. Measured with 5 s on base: about 8 other programs on 8 cores,
    // 4 workers took half the time of 2 and 0.7 of 8; 16 others, 2 took half the time of 4.
    const int share = static_cast<int>(std::floor(static_cast<double>(usable) * usable
                                                   / (usable + std::max(0, p.othersRunnable))));
    // Two workers even on a crowded machine: measured under full load two finish sooner than one.
    return std::clamp(share, std::min(2, usable), kMostThreads);
}

Processors observe()
{
    Processors p;
    cpu_set_t set;
    CPU_ZERO(&set);
    std::set<std::pair<int, int>> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        p.allowed = std::max(1, CPU_COUNT(&set));
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &set))
                continue;
            const std::string topology = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
            cores.insert({readInt(topology + "physical_package_id", 0), readInt(topology + "core_id", cpu)});
        }
    } else {
        p.allowed = std::max(1u, std::thread::hardware_concurrency());
    }
    p.physical = cores.empty() ? p.allowed : static_cast<int>(cores.size());
    p.quota = cgroupQuota();

    std::array<int, kRunnableSamples> samples{};
    for (int i = 0; i < kRunnableSamples; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        samples[static_cast<size_t>(i)] = runnableNow();
    }
    std::nth_element(samples.begin(), samples.begin() + kRunnableSamples / 2, samples.end());
    const int runnable = samples[kRunnableSamples / 2];
    // The count covers every processor of the machine; the share on ours is what competes.
    const long online = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    const int others = std::max(0, runnable - 1);
    p.othersRunnable = static_cast<int>(std::lround(static_cast<double>(others) * p.allowed / std::max<long>(online, p.allowed)));
    return p;
}

} // namespace DecodeThreads

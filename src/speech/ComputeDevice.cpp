#include "ComputeDevice.h"

#include <ggml-backend.h>
#include <whisper.h>
#ifdef PARLO_HAVE_PARAKEET
#include <parakeet.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#ifdef PARLO_BUNDLED_GGML
#include <dlfcn.h>
#endif

namespace {

// Measured on the base shape (bench/transcriber.sh): ggml's own CPU kernels against OpenBLAS.
// PARLO_CPU_KERNELS=blas or =ggml overrides it, for that benchmark.
constexpr bool kBlasByDefault = false;

std::atomic<bool> gpuGivenUp{false};
ggml_backend_dev_t gpuDevice = nullptr;

bool wantBlas()
{
    const char *kernels = std::getenv("PARLO_CPU_KERNELS");
    if (kernels && std::strcmp(kernels, "blas") == 0)
        return true;
    if (kernels && std::strcmp(kernels, "ggml") == 0)
        return false;
    return kBlasByDefault;
}

// ggml's back-end plug-ins (CPU variants, Vulkan, BLAS). Parlo's own build keeps them in its
// private folder beside libggml, and only there: never the working directory, where anyone
// could leave a library. The system's ggml looks where its packager told it to.
void loadBackendPlugins()
{
#ifdef PARLO_BUNDLED_GGML
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ggml_backend_load_all_from_path), &info) && info.dli_fname) {
        std::string folder = info.dli_fname;
        folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
        if (!folder.empty()) {
            ggml_backend_load_all_from_path(folder.c_str());
            return;
        }
    }
#endif
    ggml_backend_load_all();
}

// The first GPU device, the one whisper.cpp picks, if it starts.
ggml_backend_dev_t workingGpu()
{
    for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t device = ggml_backend_dev_get(i);
        const enum ggml_backend_dev_type type = ggml_backend_dev_type(device);
        if (type != GGML_BACKEND_DEVICE_TYPE_GPU && type != GGML_BACKEND_DEVICE_TYPE_IGPU)
            continue;
        ggml_backend_t started = nullptr;
        try {
            started = ggml_backend_dev_init(device, nullptr);
        } catch (...) {
            started = nullptr;
        }
        if (!started)
            return nullptr;
        ggml_backend_free(started);
        return device;
    }
    return nullptr;
}

ComputeDevice::Choice probe()
{
    // The engine's own chatter (devices, model dimensions, buffer sizes) is kept off Parlo's
    // output: failures reach the user as typed errors.
    const auto quiet = [](ggml_log_level, const char *, void *) {};
    ggml_log_set(quiet, nullptr);
    whisper_log_set(quiet, nullptr);
#ifdef PARLO_HAVE_PARAKEET
    parakeet_log_set(quiet, nullptr);
#endif
    // Without the CPU plug-in no device exists and ggml aborts on the first model load.
    loadBackendPlugins();

    ComputeDevice::Choice choice;
    if (ggml_backend_reg_t blas = ggml_backend_reg_by_name("BLAS")) {
        choice.blas = wantBlas();
        // whisper.cpp puts every accelerator it finds beside the CPU: one not wanted is unloaded.
        if (!choice.blas)
            ggml_backend_unload(blas);
    }
    if (ggml_backend_dev_t gpu = workingGpu()) {
        gpuDevice = gpu;
        choice.gpu = true;
        choice.gpuName = ggml_backend_dev_name(gpu);
        choice.gpuDescription = ggml_backend_dev_description(gpu);
    }
    return choice;
}

} // namespace

namespace ComputeDevice {

const Choice &choose()
{
    static const Choice probed = probe();
    if (!gpuGivenUp.load())
        return probed;
    static const Choice cpuOnly = [] {
        Choice c = probed;
        c.gpu = false;
        return c;
    }();
    return cpuOnly;
}

bool gpuHolds(long long weightBytes, long long largestTensorBytes)
{
    if (!choose().gpu || !gpuDevice)
        return false;
    const size_t largest = ggml_backend_buft_get_max_size(ggml_backend_dev_buffer_type(gpuDevice));
    size_t free = 0, total = 0;
    ggml_backend_dev_memory(gpuDevice, &free, &total);
    // The caches and work buffers of the catalogue's models stay under a quarter of their weights
    // plus 200 MB.
    const double needed = 1.25 * static_cast<double>(weightBytes) + 200.0 * 1024 * 1024;
    return largestTensorBytes >= 0 && static_cast<size_t>(largestTensorBytes) <= largest
           && static_cast<double>(free) >= needed;
}

void giveUpGpu()
{
    gpuGivenUp.store(true);
}

std::string describe()
{
    const Choice &c = choose();
    if (c.gpu) {
        // "Vulkan0" names the plug-in and the device's index; people know the plug-in's name.
        std::string api = c.gpuName;
        while (!api.empty() && api.back() >= '0' && api.back() <= '9')
            api.pop_back();
        return "GPU (" + (api.empty() ? std::string() : api + ": ") + c.gpuDescription + ")";
    }
    return c.blas ? "CPU with BLAS" : "CPU";
}

} // namespace ComputeDevice

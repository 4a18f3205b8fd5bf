#pragma once
// Where whisper.cpp computes. Debian's ggml loads its back-ends as plug-ins: the CPU kernels
// always, Vulkan and BLAS when their packages are installed. A GPU is used when ggml finds one
// and it starts; no plug-in, no device or a driver that fails leaves the CPU, never an error.
//
// ggml leaves software Vulkan devices (Mesa's lavapipe) out unless GGML_VK_VISIBLE_DEVICES
// names them: on a machine without a GPU the CPU kernels are faster.

#include <string>

namespace ComputeDevice {

struct Choice
{
    bool gpu = false;        // whisper.cpp is asked to put the model on the GPU device below
    std::string gpuName;     // ggml's device name ("Vulkan0") and its description
    std::string gpuDescription;
    bool blas = false;       // the CPU's large matrix products go through BLAS
};

// Loads the plug-ins and tries the first GPU device once per process (the first call takes as
// long as the driver needs to start the device: not for the GUI thread).
const Choice &choose();

// Whether the GPU has room for a model: its largest tensor in one buffer, and its weights with
// room to spare for the caches and the work buffers. whisper.cpp aborts the process when the
// device cannot allocate the weights, so a model that does not fit stays on the CPU.
bool gpuHolds(long long weightBytes, long long largestTensorBytes);

// The GPU turned out unusable after all (the model did not load on it): the CPU from now on.
void giveUpGpu();

// What is in use, for people: "CPU", "CPU with BLAS", "GPU (Vulkan: NVIDIA GeForce RTX 3060)".
std::string describe();

} // namespace ComputeDevice

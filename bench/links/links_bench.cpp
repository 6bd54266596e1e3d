// quivra-links-bench: the outside links' costs, in one line.
//
//   links-bench: motion_us=<f> dash_us=<f> download_mb_s=<f> main_stall_max_ms=<f> handover_ms=<f>
//
// motion_us and dash_us: one MotionFeed or DashFeed packet of a catalogue
// car filled and sent to a UDP socket on 127.0.0.1 (the car stepped between
// packets), averaged. download_mb_s: a 200 MB file from an in-process server
// on 127.0.0.1. main_stall_max_ms: the longest main-loop download call
// (they take the download locks) while a 1 MB skin downloads; handover_ms:
// that skin handed over (decoded, compressed to DXT1 and saved). Run from
// the game folder (the car's files); the saved skin goes to a folder of its
// own under the system's temporary folder, removed at the end.
#include "app/subsystem_wiring.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "links/downloads/http_download.h"
#include "links/downloads/skin_downloads.h"
#include "links/feeds/feed_outputs.h"
#include "links/feeds/feed_packets.h"
#include "platform/image.h"
#include "tests/support/loopback_http_server.h"
#include "vehicle/car_loading.h"
#include "vehicle/car_object.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Both feeds towards one socket; the figures in µs a packet.
void MeasureFeeds(double& motionUs, double& dashUs) {
    using namespace qv;
    auto car = std::make_unique<CarObject>();
    const bool loaded = LoadCarDefinition(*car, "Ostra GT", 0, 0, 0, nullptr, 0, nullptr, 0, "", false);
    if (!loaded) std::fprintf(stderr, "links-bench: no catalogue car, an empty one is sent\n");
    platform::NetEndpoint bound;
    platform::NetError error = platform::NETERR_NONE;
    const int32_t receiver = platform::Net().OpenUdp({platform::kLoopbackAddress, 0}, bound, error);
    for (auto* ip : {g_settings.motionFeedIp, g_settings.dashFeedIp}) std::snprintf(ip, 16, "127.0.0.1");
    std::snprintf(g_settings.motionFeedPort, sizeof g_settings.motionFeedPort, "%d", bound.port);
    std::snprintf(g_settings.dashFeedPort, sizeof g_settings.dashFeedPort, "%d", bound.port);
    g_settings.motionFeedDelay = g_settings.dashFeedDelay = 1;
    MotionFeed().UDPConnect();
    DashFeed().UDPConnect();
    constexpr int32_t kPackets = 20000;
    Clock::duration motion{}, dash{};
    uint8_t sink[256];
    platform::NetEndpoint from;
    for (int32_t step = 1; step <= kPackets; ++step) {
        if (loaded) car->StepPhysics(0.01f, 9.81f);
        auto start = Clock::now();
        FillMotionFeedPacket(*car, static_cast<uint32_t>(step) * 10, MotionFeed().Packet());
        MotionFeed().Send(step);
        motion += Clock::now() - start;
        start = Clock::now();
        FillDashFeedPacket(*car, static_cast<uint32_t>(step) * 10, DashFeed().Packet());
        DashFeed().Send(step);
        dash += Clock::now() - start;
        while (platform::Net().ReceiveFrom(receiver, from, sink, sizeof sink, error) > 0) {
        }
    }
    CloseFeeds();
    platform::Net().Close(receiver);
    motionUs = Seconds(motion) * 1e6 / kPackets;
    dashUs = Seconds(dash) * 1e6 / kPackets;
}

double MeasureFileDownload(qv::test::LoopbackHttpServer& server) {
    constexpr size_t kFileBytes = size_t{200} << 20;
    server.Play({{{qv::test::HttpAnswer("200 OK", {"Content-Length: " + std::to_string(kFileBytes)},
                                        std::string(kFileBytes, 'q'))}}});
    qv::HttpDownloadJob job;
    job.url = server.Url("/file.bin");
    job.bodyLimit = qv::kFileBodyLimit;
    const auto start = Clock::now();
    const qv::HttpDownloadOutcome out = qv::RunHttpDownload(job);
    const double seconds = Seconds(Clock::now() - start);
    if (out.code != qv::DL_DONE) std::fprintf(stderr, "links-bench: the file download ended with %d\n", out.code);
    return static_cast<double>(kFileBytes) / (1 << 20) / seconds;
}

// A picture of noise that compresses to about 1 MB.
std::string OneMegabyteSkin() {
    qv::platform::Image image;
    image.width = image.height = 1024;
    image.pixels.resize(1024 * 1024 * 3);
    uint32_t seed = 12345;
    for (uint8_t& p : image.pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = static_cast<uint8_t>(seed >> 24);
    }
    std::vector<uint8_t> bytes;
    for (int32_t quality = 90; quality >= 30; quality -= 10) {
        qv::platform::EncodeJpeg(image, quality, bytes);
        if (bytes.size() <= qv::kSkinBodyLimit) break;
    }
    return {bytes.begin(), bytes.end()};
}

void MeasureSkin(qv::test::LoopbackHttpServer& server, double& stallMs, double& handoverMs) {
    using namespace qv;
    const std::string skin = OneMegabyteSkin();
    server.Play({{{test::HttpAnswer("200 OK", {"Content-Length: " + std::to_string(skin.size())}, skin)}}});
    std::snprintf(g_settings.skinServer, sizeof g_settings.skinServer, "127.0.0.1:%d", server.Port());
    g_settings.autoGetSkins = 1;
    g_graphicsOn = 1; // downloads are for a machine with a window
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quivra-links-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    QueueSkinDownload("OGT", "bench", false, false, false);
    Clock::duration longest{};
    const auto timed = [&longest](void (*call)()) {
        const auto start = Clock::now();
        call();
        longest = std::max(longest, Clock::now() - start);
    };
    timed(StartNextSkinDownload);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (SkinDownloadRunning() && Clock::now() < deadline) {
        timed([] { ShowDownloadMessage(); });
        timed(StartNextSkinDownload);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto start = Clock::now();
    HandOverDownloadedSkin();
    handoverMs = Seconds(Clock::now() - start) * 1000;
    stallMs = Seconds(longest) * 1000;
    if (!std::filesystem::is_regular_file(folder / "data/skins_x/OGT_bench.dds"))
        std::fprintf(stderr, "links-bench: the skin was not saved\n");
    ShutDownSkinDownloads();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

} // namespace

int main() {
    qv::ConnectSubsystems();
    double motionUs = 0, dashUs = 0, stallMs = 0, handoverMs = 0;
    MeasureFeeds(motionUs, dashUs);
    qv::test::LoopbackHttpServer server;
    const double megabytesPerSecond = MeasureFileDownload(server);
    MeasureSkin(server, stallMs, handoverMs);
    std::printf("links-bench: motion_us=%.3f dash_us=%.3f download_mb_s=%.1f main_stall_max_ms=%.3f handover_ms=%.1f\n",
                motionUs, dashUs, megabytesPerSecond, stallMs, handoverMs);
    return 0;
}

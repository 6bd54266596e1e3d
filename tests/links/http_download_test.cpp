/*
 * Runs downloads against a scripted HTTP server on this machine and compares the result code, the
 * body, the requests and the messages. Fetch gives the server one script for each connection it
 * should answer, completes the job and calls RunHttpDownload, which returns once the download has
 * ended. Whole wraps an answer that is sent in one go, while other scripts add a pause or a reset.
 * The server's list of requests and the said list both grow over the calls of one test, so checks
 * on them depend on what was fetched before.
 */
#include "core/crc32.h"
#include "links/downloads/http_download.h"
#include "tests/support/loopback_http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace qv {
namespace {

using test::HttpAnswer;
using test::HttpServerScript;
using test::LoopbackHttpServer;

class HttpDownload : public testing::Test {
protected:
    // The job comes in by value, so filling in the address and the callback leaves the caller's
    // copy as it was. A test can give its own address, but say is always replaced so that the
    // messages land in said.
    HttpDownloadOutcome Fetch(std::vector<HttpServerScript> scripts, HttpDownloadJob job = {}) {
        server.Play(std::move(scripts));
        if (job.url.empty()) job.url = server.Url("/OGT/512/OGT_blue.JPG");
        job.say = [this](const char* text) { said.emplace_back(text); };
        return RunHttpDownload(job);
    }
    static HttpServerScript Whole(const std::string& answer) { return {{answer}}; }

    LoopbackHttpServer server;
    std::vector<std::string> said;
};

// Every result a server's answer can give, with the texts the user reads.
TEST_F(HttpDownload, EachAnswerEndsWithItsResult) {
    const std::string longLine = "X-Long: " + std::string(121, 'a'); // 129 characters
    std::vector<std::string> manyHeaders;
    // Each of the 40 lines is only 32 or 33 characters long, far below the single line of 129
    // refused above. Together they come to about 1,300, so this case is refused for the headers as
    // a whole.
    for (int i = 0; i < 40; ++i) manyHeaders.push_back("X-Filler-" + std::to_string(i) + ": " + std::string(20, 'f'));
    struct Case {
        const char* what;
        std::string answer;
        int32_t code;
        const char* text;
        uint32_t expectedSize = 0;
    };
    // The error answers carry a length of 0 and still give their own result, so the status is
    // judged before the length, which alone would mean no file size. 1048577 is 1024 * 1024 + 1,
    // one byte over the limit, and is refused from the header, as no body follows. An expectedSize
    // of 0 turns the size check off, while 6 against an announced 5 fails it.
    const Case cases[] = {
        {"a whole body", HttpAnswer("200 OK", {"Content-Length: 5"}, "hello"), DL_DONE, ""},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", DL_DONE, ""},
        {"not found", HttpAnswer("404 Not Found", {"Content-Length: 0"}, ""), DL_NOT_FOUND, "Not found"},
        {"a redirect", HttpAnswer("302 Found", {"Location: http://elsewhere/", "Content-Length: 0"}, ""),
         DL_REDIRECT, "Redirect not supported"},
        {"a server error", HttpAnswer("500 Oops", {"Content-Length: 0"}, ""), DL_UNKNOWN_TRANSFER,
         "Unknown file transfer error"},
        {"wrong password", HttpAnswer("450 No", {"Content-Length: 0"}, ""), DL_WRONG_PASSWORD, "Wrong password"},
        {"no credit", HttpAnswer("451 No", {"Content-Length: 0"}, ""), DL_NO_CREDIT,
         "Not enough Vorlab credit for high resolution skins"},
        {"unknown user", HttpAnswer("452 No", {"Content-Length: 0"}, ""), DL_UNKNOWN_USER, "Unknown user name"},
        {"invalid request", HttpAnswer("453 No", {"Content-Length: 0"}, ""), DL_INVALID_REQUEST, "Invalid request"},
        {"no high resolution", HttpAnswer("454 No", {"Content-Length: 0"}, ""), DL_NO_HIGH_RES,
         "High resolution skins database is not available"},
        {"no length", HttpAnswer("200 OK", {}, "hello"), DL_NO_SIZE, "No file size info"},
        {"a negative length", HttpAnswer("200 OK", {"Content-Length: -5"}, "hello"), DL_NO_SIZE, "No file size info"},
        {"a length with letters", HttpAnswer("200 OK", {"Content-Length: 5x"}, "hello"), DL_NO_SIZE,
         "No file size info"},
        {"a length of 0", HttpAnswer("200 OK", {"Content-Length: 0"}, ""), DL_NO_SIZE, "No file size info"},
        {"beyond a skin's limit", HttpAnswer("200 OK", {"Content-Length: 1048577"}, ""), DL_TOO_BIG,
         "File is too big"},
        {"not the expected size", HttpAnswer("200 OK", {"Content-Length: 5"}, "hello"), DL_WRONG_SIZE,
         "Wrong file size", 6},
        {"more than announced", HttpAnswer("200 OK", {"Content-Length: 3"}, "hello"), DL_TOO_MUCH, "Too much data"},
        {"a line of 129 characters", HttpAnswer("200 OK", {longLine, "Content-Length: 5"}, "hello"),
         DL_HEADER_TOO_LONG, "Header is too long"},
        {"endless headers", HttpAnswer("200 OK", manyHeaders, "hello"), DL_HEADER_TOO_LONG, "Header is too long"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", DL_UNKNOWN_PROTOCOL, "Unknown protocol"},
        {"nothing at all", "", DL_SOCKET_CLOSED, "Socket closed"},
    };
    for (const Case& c : cases) {
        HttpDownloadJob job;
        job.expectedSize = c.expectedSize;
        const HttpDownloadOutcome out = Fetch({Whole(c.answer)}, job);
        EXPECT_EQ(out.code, c.code) << c.what;
        EXPECT_STREQ(DownloadResultText(out.code), c.text) << c.what;
        // The body is compared only for a finished download. Nothing is expected of it after a
        // failure.
        if (c.code == DL_DONE) {
            EXPECT_EQ(std::string(out.body.begin(), out.body.end()), "hello") << c.what;
        }
    }
    // A number that belongs to no result still gives a text, so a caller can show it without
    // checking the code first.
    EXPECT_STREQ(DownloadResultText(99), "Unknown error");
}

// The request carries its line, Host and User-Agent and nothing else.
TEST_F(HttpDownload, RequestsAreTheLineHostAndUserAgentOnly) {
    Fetch({Whole(HttpAnswer("200 OK", {"Content-Length: 5"}, "hello"))});
    HttpDownloadJob head;
    // The answer announces five bytes and sends none. The result must still be DL_DONE, so a HEAD
    // request must not wait for the body that the length promises.
    head.headOnly = true;
    const HttpDownloadOutcome headOut = Fetch({Whole(HttpAnswer("200 OK", {"Content-Length: 5"}, ""))}, head);
    EXPECT_EQ(headOut.code, DL_DONE);
    const std::vector<std::string> requests = server.Requests();
    // Two requests in all, one for each Fetch: neither download asked a second time.
    ASSERT_EQ(requests.size(), 2u);
    // The port is part of the Host line because the test server does not listen on the default
    // port for HTTP.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    EXPECT_EQ(requests[0], "GET /OGT/512/OGT_blue.JPG HTTP/1.1\r\n" + host + "User-Agent: QVR\r\n\r\n");
    EXPECT_EQ(requests[1], "HEAD /OGT/512/OGT_blue.JPG HTTP/1.1\r\n" + host + "User-Agent: QVR\r\n\r\n");
}

// A server that closes part-way is asked once for the rest; a second cut,
// or an answer that is not the rest, ends the download.
TEST_F(HttpDownload, ACutBodyResumesOnceFromWhereItStopped) {
    const std::string first = HttpAnswer("200 OK", {"Content-Length: 10"}, "01234");
    // Range ends are inclusive: bytes 5-9 of 10 are the five that the first answer left out. The
    // length given here is that of the rest, not of the whole file.
    const std::string rest = HttpAnswer("206 Partial", {"Content-Range: bytes 5-9/10", "Content-Length: 5"}, "56789");
    HttpDownloadOutcome out = Fetch({Whole(first), Whole(rest)});
    EXPECT_EQ(out.code, DL_DONE);
    EXPECT_EQ(std::string(out.body.begin(), out.body.end()), "0123456789");
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Range"), std::string::npos);
    // The second request starts at the number of bytes already kept, five here. The first request
    // must have no Range line at all.
    EXPECT_NE(requests[1].find("\r\nRange: bytes=5-\r\n"), std::string::npos) << requests[1];
    EXPECT_EQ(said, std::vector<std::string>{"CLOSED then RESUMED"});

    // Sends two of the five remaining bytes and closes. The third script below would complete the
    // file, and the result shows that it is never asked for.
    const std::string cutAgain = HttpAnswer("206 Partial", {"Content-Range: bytes 5-9/10", "Content-Length: 5"}, "56");
    EXPECT_EQ(Fetch({Whole(first), Whole(cutAgain), Whole(rest)}).code, DL_SOCKET_CLOSED);
    // A whole body again (200) is not appended to the kept half.
    EXPECT_EQ(Fetch({Whole(first), Whole(HttpAnswer("200 OK", {"Content-Length: 10"}, "0123456789"))}).code,
              DL_SOCKET_CLOSED);
    // A reset connection resumes as a closed one does, and says so.
    said.clear();
    // The flag in the script makes the server drop the connection with a reset after the first
    // half. The list of messages was emptied just before, because the earlier downloads in this
    // test have already added their own.
    out = Fetch({{{first, 50, true}}, Whole(rest)});
    EXPECT_EQ(out.code, DL_DONE);
    EXPECT_EQ(said, std::vector<std::string>{"CONNRESET then RESUMED"});
}

TEST_F(HttpDownload, SilenceTimesOutAndCancellingEndsAtOnce) {
    const std::string head = HttpAnswer("200 OK", {"Content-Length: 10"}, "01234");
    HttpDownloadJob job;
    // The server sends half the body and then falls silent for far longer than these 200 ms, so
    // the download has to give up by itself.
    job.silenceMs = 200;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch({{{head, 3000}}}, job).code, DL_TIME_OUT);
    EXPECT_STREQ(DownloadResultText(DL_TIME_OUT), "Time out");
    // The limit lies below the script's 3000, so a download that only ended when the server let go
    // would fail here. It is still wide enough for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));

    // Atomic because the second thread writes it while the download reads it. It is declared
    // before the job and the thread, so it outlives both.
    std::atomic<bool> cancel{false};
    HttpDownloadJob cancelled;
    cancelled.cancel = &cancel;
    std::thread canceller([&] {
        // Gives the download time to connect and receive the first half, so that the cancel meets
        // it while it waits for more.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch({{{head, 3000}}}, cancelled).code, DL_CANCELLED);
    // A thread must be joined before its object is destroyed, and this one also writes to a local
    // variable of the test.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
}

TEST_F(HttpDownload, AnExpectedSizeAlsoChecksTheChecksum) {
    const std::string body = "0123456789";
    HttpDownloadJob job;
    job.expectedSize = 10;
    job.expectedCrc = CrcOfBlock(body.data(), body.size());
    EXPECT_EQ(Fetch({Whole(HttpAnswer("200 OK", {"Content-Length: 10"}, body))}, job).code, DL_DONE);
    // Only the last digit differs, 8 in place of 9. The length is still the expected 10, so
    // nothing but the checksum can tell the two bodies apart.
    EXPECT_EQ(Fetch({Whole(HttpAnswer("200 OK", {"Content-Length: 10"}, "0123456788"))}, job).code, DL_CORRUPTED);
}

TEST_F(HttpDownload, NobodyListeningIsNoConnection) {
    HttpDownloadJob job;
    {
        // Lives just long enough to supply an address with a port that was really in use. When the
        // block ends the server is gone, and the port has no listener.
        LoopbackHttpServer gone;
        job.url = gone.Url("/x");
    }
    // Called directly and not through Fetch, which would start a script on the fixture's own
    // server. The job has no say callback here, so a download must also work without one.
    EXPECT_EQ(RunHttpDownload(job).code, DL_NO_CONNECT);
}

// Names become one path component each: no blank, line end or separator passes as itself.
TEST_F(HttpDownload, EscapingUpperCasesAndEncodesAllButTheUnreserved) {
    struct Case {
        std::string text, escaped;
    };
    // Letters are raised first and the bytes encoded afterwards. The last row holds code page 1252
    // letters: E9 becomes C9, but FF becomes 9F and 9A becomes 8A, so subtracting 0x20 as for
    // plain letters would not do. Dots pass unchanged, while the slash becomes %2F, so ../x/y
    // stays a single path component.
    for (const Case& c : {Case{"OGT_blue", "OGT_BLUE"}, Case{"a b#%&", "A%20B%23%25%26"},
                          Case{"x\r\nHost: y", "X%0D%0AHOST%3A%20Y"}, Case{"../x/y", "..%2FX%2FY"},
                          Case{"\xE9\xFF\x9A", "%C9%9F%8A"}}) {
        EXPECT_EQ(EscapeForUrl(c.text), c.escaped) << c.text;
    }
}

} // namespace
} // namespace qv

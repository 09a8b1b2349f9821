// bench-reference: does the work that the benchmark's figures are held against, in a home with the virtual scanner.
// For each line "JOB NUMBER" of its input it prints the seconds that the job took and the bytes that it made.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <numbers>
#include <stdexcept>

#include "bare_pipe.h"
#include "bare_scanner.h"
#include "foundation/atomic_file.h"
#include "foundation/base64.h"
#include "foundation/compression.h"
#include "foundation/identifiers.h"
#include "foundation/paths.h"
#include "imagestore/storage_index.h"
#include "pix/pix.h"
#include "twain/twain_base.h"
#include "worker/link/packet.h"

// It relies on <cstdio>.
#include <jpeglib.h>

namespace {

struct SOutcome {
    double seconds;
    size_t bytes;
};

// `work` gives the size of what it made.
SOutcome Time(const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    const size_t bytes = work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), bytes};
}

class CJobs {
public:
    CJobs() {
        m_scanner.Scan(1, [this](GlobalBlock dib) { m_dib = std::move(dib); });
        m_page = DibView::Of(m_dib).value();
    }

    // The median of so many exchanges of what a capability's request and reply put through a worker's pipe.
    SOutcome EchoStateRecords(int count) {
        CTwainBase session;
        const std::vector<uint8_t> request(sizeof(TaskPackageHeader) + session.SaveTwainBaseforServer().size());
        const size_t replySize = sizeof(TaskPackageHeader) + session.SaveTwainBaseforClient(0).size();
        m_pipe.Announce(count, request.size(), replySize);

        std::vector<SOutcome> exchanges(count);
        for (SOutcome& exchange : exchanges) {
            exchange = Time([&] {
                m_pipe.Exchange(request);
                return request.size() + replySize;
            });
        }
        std::ranges::sort(exchanges, {}, &SOutcome::seconds);
        return exchanges.at(count / 2);
    }

    SOutcome Scan(int pages) {
        return Time([&] {
            size_t bytes = 0;
            m_scanner.Scan(pages, [&](GlobalBlock dib) { bytes += dib.size(); });
            return bytes;
        });
    }

    SOutcome PipePages(int pages) {
        m_pipe.Announce(pages, m_dib.size(), 1);
        return Time([&] {
            for (int page = 0; page < pages; ++page) {
                m_pipe.Exchange(m_dib);
            }
            return pages * m_dib.size();
        });
    }

    // One page, with the library's defaults, into memory that is there already.
    SOutcome EncodeJpeg(int quality) {
        std::vector<uint8_t> file(m_dib.size());
        return Time([&] {
            jpeg_error_mgr errors;
            jpeg_compress_struct info{jpeg_std_error(&errors)};
            jpeg_create_compress(&info);
            uint8_t* start = file.data();
            auto size = static_cast<unsigned long>(file.size());
            jpeg_mem_dest(&info, &start, &size);
            info.image_width = m_page.Width();
            info.image_height = m_page.Height();
            info.input_components = 3;
            info.in_color_space = JCS_EXT_BGR;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, quality, TRUE);
            jpeg_start_compress(&info, TRUE);
            for (int y = 0; y < m_page.Height(); ++y) {
                auto* row = const_cast<uint8_t*>(m_page.RowFromTop(y));
                jpeg_write_scanlines(&info, &row, 1);
            }
            jpeg_finish_compress(&info);
            jpeg_destroy_compress(&info);
            return size;
        });
    }

    // The page is in Leptonica's own form before the clock starts, and the result is freed after it has stopped.
    SOutcome Transform(const std::function<PIX*(PIX*)>& operation) {
        if (!m_pix) m_pix = PixFromDib(m_page);
        UniquePix result;
        return Time([&] {
            result = Own(operation(m_pix.get()));
            return sizeof(l_uint32) * pixGetWpl(result.get()) * pixGetHeight(result.get());
        });
    }

    // Both coders write into memory that is there already, and both must give back the bytes that they were given.
    SOutcome CodeBase64(int size, bool ours, bool decoding) {
        const ByteView bytes = m_dib.bytes().first(size);
        std::string text(CBase64::EncodedSize(size), '\0');  // OpenSSL writes the string's terminator too
        std::vector<uint8_t> decoded(CBase64::MaxDecodedSize(text.size()));
        uint8_t* const rawText = AsMutableBytes(text).data();

        const SOutcome encoding = Time([&]() -> size_t {
            if (!ours) return EVP_EncodeBlock(rawText, bytes.data(), size);
            CBase64::Encode(bytes, text);
            return text.size();
        });
        const SOutcome decodingOutcome = Time([&]() -> size_t {
            return ours ? CBase64::Decode(text, decoded) : EVP_DecodeBlock(decoded.data(), rawText, text.size());
        });
        if (!std::ranges::equal(bytes, std::span(decoded).first(size))) throw std::runtime_error("Base64 went wrong");
        return decoding ? decodingOutcome : encoding;
    }

    // What no save can do without: the text of an index of so many pages, compressed, enciphered and safely on disk.
    SOutcome WriteIndex(int pages) {
        StorageIndex index{.key = PageKey::Random()};
        for (int page = 0; page < pages; ++page) {
            const std::string& uid = index.imageOrders.emplace_back(GenerateUid());
            index.imageInfos[uid] = {std::string(kDibPageType), 1, 1, page, m_page.Header()};
        }
        const std::string path = GetThisModuleFolder() + "index.bin";
        return Time([&] {
            const GlobalBlock frame = CZSTDWrapper::Compress(AsBytes(SerializeStorageIndex(index)), 1);
            const std::string file = AesGcmEncrypt(frame, index.key.key).value();
            if (ReplaceFileAtomically(path, AsBytes(file)) != ErrorCode::Success) throw std::runtime_error(path);
            return file.size();
        });
    }

private:
    CBareScanner m_scanner;
    CBarePipe m_pipe;
    GlobalBlock m_dib;
    DibView m_page;
    UniquePix m_pix;
};

// To the size of the original, with white corners.
PIX* RotateFreely(PIX* page, int degrees) {
    return pixRotate(page, degrees * std::numbers::pi_v<float> / 180, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0);
}

void RunJobs() {
    CJobs jobs;
    const std::map<std::string, std::function<SOutcome(int)>> table = {
        {"echo-state-records", [&](int count) { return jobs.EchoStateRecords(count); }},
        {"scan", [&](int pages) { return jobs.Scan(pages); }},
        {"pipe-pages", [&](int pages) { return jobs.PipePages(pages); }},
        {"jpeg", [&](int quality) { return jobs.EncodeJpeg(quality); }},
        {"turn",
         [&](int quarters) { return jobs.Transform([=](PIX* page) { return pixRotateOrth(page, quarters); }); }},
        {"rotate", [&](int degrees) { return jobs.Transform([=](PIX* page) { return RotateFreely(page, degrees); }); }},
        {"halve", [&](int) { return jobs.Transform(pixScaleAreaMap2); }},
        {"gray", [&](int) { return jobs.Transform(pixConvertRGBToLuminance); }},
        {"threshold", [&](int level) { return jobs.Transform([=](PIX* page) { return pixConvertTo1(page, level); }); }},
        {"our-base64-encode", [&](int size) { return jobs.CodeBase64(size, /*ours=*/true, /*decoding=*/false); }},
        {"our-base64-decode", [&](int size) { return jobs.CodeBase64(size, /*ours=*/true, /*decoding=*/true); }},
        {"base64-encode", [&](int size) { return jobs.CodeBase64(size, /*ours=*/false, /*decoding=*/false); }},
        {"base64-decode", [&](int size) { return jobs.CodeBase64(size, /*ours=*/false, /*decoding=*/true); }},
        {"index", [&](int pages) { return jobs.WriteIndex(pages); }},
    };

    std::string job;
    for (int number = 0; std::cin >> job >> number;) {
        const SOutcome outcome = table.at(job)(number);
        std::printf("%.9f %zu\n", outcome.seconds, outcome.bytes);
        std::fflush(stdout);
    }
}

}  // namespace

int wmain(int argumentCount, wchar_t** arguments) try {
    argumentCount > 1 ? CBarePipe::Serve(arguments[1]) : RunJobs();
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "bench-reference: %s\n", error.what());
    return 1;
}

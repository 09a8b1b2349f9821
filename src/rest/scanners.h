// How the REST API describes a scanner, and how a job that waits to be started keeps others away from its own.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <utility>

// {"name", "type", "device"} for an entry of the device list. "device" is the text that a client hands back.
Json::Value MakeScannerJson(const Json::Value& device);

// Holds one device, for the whole process, until it is destroyed.
class ScannerLock {
public:
    // Nothing when another lock holds the device.
    static std::optional<ScannerLock> Acquire(const Json::Value& device);
    static bool IsScannerBusy(const Json::Value& device);

    ScannerLock(ScannerLock&& other) noexcept : m_key(std::exchange(other.m_key, {})) {}
    ~ScannerLock();

private:
    explicit ScannerLock(std::string key) : m_key(std::move(key)) {}

    std::string m_key;  // empty once it has been moved from
};

// How PDFs become images: a JSON text that is handed to the PDF module as it is, and three of its values kept beside
// it. The setters of those values edit the text too; replacing the text leaves the values alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class PdfReadOptions {
public:
    static constexpr uint32_t kDefaultConvertMode = 3;
    static constexpr uint32_t kLastConvertMode = 4;
    static constexpr float kDefaultResolution = 200;

    PdfReadOptions();

    const std::string& Json() const { return m_json; }
    uint32_t ConvertMode() const { return m_convertMode; }
    float Resolution() const { return m_resolution; }
    std::string Password() const { return m_password.value_or(""); }

    void SetJson(std::string json) { m_json = std::move(json); }
    // These two refuse a value out of range, and then change nothing.
    bool SetConvertMode(uint32_t mode);
    bool SetResolution(float dpi);
    // Nothing forgets the password kept here, but leaves the one in the text.
    void SetPassword(std::optional<std::string> password);

    // The text with every page rendered whole, annotations and all: a conversion to images reads the file with the
    // kept password and render settings, but never takes a page's embedded picture for the page.
    std::string ForImageConversion() const;

private:
    std::string m_json;
    uint32_t m_convertMode = kDefaultConvertMode;
    float m_resolution = kDefaultResolution;
    std::optional<std::string> m_password;
};

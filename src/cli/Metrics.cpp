/*
 * Collects samples and writes them out in the Prometheus text format. Both forms of Add turn their
 * number into text and pass it to AddSample, which files a finished line under its metric's
 * family; Text then joins the families in the order they were first added. Every sample carries
 * the folder given to the constructor as its first label. AddReserveMetrics fills in the gauges
 * for the reserve and its file system.
 */
#include "cli/Metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cli/Utf8.h"

namespace {

// Label values escape the backslash, the double quote and the line feed.
std::string LabelValue(std::string_view text)
{
    std::string out;
    for (const char c : ValidUtf8(text)) {
        // A value a"b\c becomes a\"b\\c. Going byte by byte is sound in UTF-8, where no byte of a
        // longer character equals an ASCII one.
        if (c == '\\' || c == '"')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// HELP text escapes the backslash and the line feed only.
std::string HelpText(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string FloatText(double value)
{
    // Tested first because printf would spell these nan and inf, in its own way.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    // Enough digits to read back the same double.
    char text[32];
    // 0.1 comes out as 0.10000000000000001. The longest result has 24 characters, so 32 hold it
    // with its null.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

// Escaped once here; AddSample inserts it as it is, since a second pass would double the
// backslashes.
MetricsText::MetricsText(std::string_view folder) : folder_(LabelValue(folder)) {}

void MetricsText::Add(std::string_view name, MetricType type, std::string_view help, std::int64_t value,
                      std::vector<MetricLabel> labels)
{
    // Written from the integer itself: a double would round byte counts above 2^53.
    AddSample(name, type, help, std::to_string(value), std::move(labels));
}

void MetricsText::Add(std::string_view name, MetricType type, std::string_view help, double value,
                      std::vector<MetricLabel> labels)
{
    AddSample(name, type, help, FloatText(value), std::move(labels));
}

void MetricsText::AddSample(std::string_view name, MetricType type, std::string_view help, const std::string& value,
                            std::vector<MetricLabel> labels)
{
    // Help and type are taken from the first sample of a name; later calls with that name only add
    // their line.
    auto family = std::ranges::find(families_, name, &Family::name);
    if (family == families_.end()) {
        families_.push_back({std::string(name), HelpText(help), type, {}});
        // The push may have moved the vector's storage, so the iterator is taken afresh.
        family = families_.end() - 1;
    }
    std::string sample = std::string(name) + "{folder=\"" + folder_ + "\"";
    // Only values are escaped; a label's name must already be valid and must not be "folder",
    // which is taken.
    for (const MetricLabel& label : labels)
        sample += "," + label.name + "=\"" + LabelValue(label.value) + "\"";
    family->samples.push_back(sample + "} " + value + "\n");
}

std::string MetricsText::Text() const
{
    std::string text;
    // The format wants all lines of a metric in one group with HELP and TYPE ahead, so samples
    // added in mixed order are grouped here.
    for (const Family& family : families_) {
        text += "# HELP " + family.name + " " + family.help + "\n";
        text += "# TYPE " + family.name + (family.type == MetricType::Counter ? " counter\n" : " gauge\n");
        for (const std::string& sample : family.samples)
            text += sample;
    }
    return text;
}

std::string ReserveFolder(const ReserveFacts& reserve)
{
    // /srv/data/Rez.rez gives /srv/data; a bare file name would give an empty label.
    return std::filesystem::path(reserve.path).parent_path().string();
}

void AddReserveMetrics(MetricsText& metrics, const ReserveFacts& reserve, const FileSystemSpace& space)
{
    // No Rez.rez holds nothing: 0, so that an alert on an empty reserve
    // needs no second rule for a missing one.
    metrics.Add("tuvra_reserve_length_bytes", MetricType::Gauge, "Length of Rez.rez in bytes (0 without the file).",
                reserve.exists ? reserve.length : std::int64_t{0});
    metrics.Add("tuvra_reserve_allocated_bytes", MetricType::Gauge,
                "Bytes Rez.rez takes on the disk (0 without the file).",
                reserve.exists ? reserve.allocated : std::int64_t{0});
    // Reported with or without the file, since these figures describe the file system alone.
    metrics.Add("tuvra_filesystem_size_bytes", MetricType::Gauge, "Size of the file system that holds the folder.",
                space.size);
    metrics.Add("tuvra_filesystem_available_bytes", MetricType::Gauge,
                "Space available to unprivileged programs on that file system.", space.available);
}

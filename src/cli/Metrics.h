#pragma once
// The reserve and its file system in the Prometheus text format (version
// 0.0.4), for status --metrics and for a file that node_exporter's textfile
// collector reads. Every sample is labelled with the folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Space.h"

enum class MetricType { Gauge, Counter };

struct MetricLabel {
    std::string name;
    std::string value;
};

// Families in the order first added, each with its HELP and TYPE lines once
// and its samples together, as the format requires.
class MetricsText {
public:
    // folder: the absolute path; bytes that are not UTF-8 become U+FFFD.
    explicit MetricsText(std::string_view folder);

    // One sample of the family name; a name added before gets a further
    // sample (told apart by its extra labels), its help and type kept.
    void Add(std::string_view name, MetricType type, std::string_view help, std::int64_t value,
             std::vector<MetricLabel> labels = {});
    void Add(std::string_view name, MetricType type, std::string_view help, double value,
             std::vector<MetricLabel> labels = {});

    std::string Text() const;

private:
    struct Family {
        std::string name, help;
        MetricType type;
        std::vector<std::string> samples;
    };
    void AddSample(std::string_view name, MetricType type, std::string_view help, const std::string& value,
                   std::vector<MetricLabel> labels);
    std::string folder_;
    std::vector<Family> families_;
};

// The four gauges of the reserve and its file system:
// tuvra_reserve_length_bytes, tuvra_reserve_allocated_bytes (both 0 without
// a Rez.rez), tuvra_filesystem_size_bytes, tuvra_filesystem_available_bytes.
void AddReserveMetrics(MetricsText& metrics, const ReserveFacts& reserve, const FileSystemSpace& space);

// The folder Rez.rez lies in, as the label names it.
std::string ReserveFolder(const ReserveFacts& reserve);

// Replaces path with content so that a reader sees the old file or the new
// one, never a part: a temporary file in the same folder, written, made
// readable by all (0644), synced and renamed over path, then the folder
// synced. Raises std::system_error whose what() names the file and the
// system's reason; the temporary file is removed then.
void ReplaceFileAtomically(const std::string& path, std::string_view content);

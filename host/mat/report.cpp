/*
 * Builds the HTML page of a run as one string, with styles, plots and texts inside it so that it
 * needs no other file. report_of_folder reads back from disk what the run left there, the caller
 * adds the outcome and the texts, and html_report lays it all out. Text from outside is escaped on
 * its way in; the SVG plots go in as markup.
 */
#include "mat/report.hpp"

#include <filesystem>

#include "mat/diagnostics.hpp"
#include "mat/output.hpp"
#include "core/capture.hpp"

namespace zelhost::mat {
namespace {

namespace fs = std::filesystem;

// An SVG of ours inside HTML: without its XML declaration, if one is there.
std::string inline_svg(const std::string& svg) {
    // What stands before the first "<svg" is cut, be it a declaration or a comment. Text without
    // that tag gives an empty string, so its box on the page stays empty.
    std::string::size_type at = svg.find("<svg");
    return at == std::string::npos ? std::string() : svg.substr(at);
}

// A text file as read back, with the line ends this page is written with: on Windows the
// files were written with CR LF, which the page's own text-mode output makes again.
std::string lines_of(const std::string& path) {
    // A CR is dropped only when an LF follows it: "a\r\nb\rc" becomes "a\nb\rc".
    std::string text = read_file_bytes(path), out;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) out += text[k];
    return out;
}

std::string pre(const std::string& text) { return "<pre>" + xml_escaped(text) + "</pre>\n"; }

}  // namespace

std::string html_report(const RunReport& r) {
    // A failed check and a run that broke off both count as failed, but the second also shows its
    // message and exit code. For the first, the table of checks holds the reasons.
    const bool checks_failed = r.exit_code == exit_check_failed;
    const bool failed = r.exit_code != exit_passed;
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + xml_escaped(r.title) +
        "</title>\n<style>\nbody { font-family: sans-serif; margin: 2em; color: #222; }\n"
        "table { border-collapse: collapse; }\ntd, th { border: 1px solid #bbb; padding: 4px 8px; text-align: left; "
        "vertical-align: top; }\n.pass { color: #1e7b34; font-weight: bold; }\n.fail { color: #b3261e; font-weight: "
        "bold; }\npre { background: #f4f4f4; padding: 8px; overflow-x: auto; }\n.plot { display: inline-block; "
        "margin: 0 1em 1em 0; }\n</style>\n</head>\n<body>\n<h1>" +
        xml_escaped(r.title) + "</h1>\n<p>" + xml_escaped(r.subject) + "</p>\n";
    out += std::string("<p id=\"outcome\" class=\"") + (failed ? "fail" : "pass") + "\">" +
           (failed ? (checks_failed ? "FAIL: a check failed" : "FAIL: " + xml_escaped(r.message) + " (exit " +
                                                                     std::to_string(r.exit_code) + ")")
                   : std::string("PASS")) +
           "</p>\n";
    if (!r.replay.empty()) out += "<p>Replay the failing step:</p>\n" + pre(r.replay);
    out += "<h2>Plots</h2>\n";
    for (const std::string& svg : r.svgs) out += "<div class=\"plot\">\n" + inline_svg(svg) + "</div>\n";
    if (r.svgs.empty()) out += "<p>No plot was written.</p>\n";
    if (!r.checks.empty()) {
        out += "<h2>Checks</h2>\n<table id=\"checks\">\n<tr><th>check</th><th>outcome</th><th>figures</th></tr>\n";
        for (const CheckOutcome& c : r.checks)
            out += "<tr><td>" + xml_escaped(c.name) + "</td><td class=\"" + (c.passed ? "pass\">PASS" : "fail\">FAIL") +
                   "</td><td>" + xml_escaped(c.detail) + "</td></tr>\n";
        out += "</table>\n";
    }
    if (!r.csv.empty()) out += "<p>CSV: " + xml_escaped(r.csv) + "</p>\n";
    out += "<h2>Listing of the reader</h2>\n" + (r.listing.empty() ? std::string("<p>None.</p>\n") : pre(r.listing));
    out += "<h2>Log</h2>\n" + (r.log.empty() ? std::string("<p>Empty.</p>\n") : pre(r.log));
    return out + "</body>\n</html>\n";
}

RunReport report_of_folder(const std::string& folder, const std::vector<std::string>& svgs, const std::string& log) {
    // Fills in the plots, the listing and the log. Title, subject, exit code, message, checks, CSV
    // path and replay command keep their defaults until the caller sets them.
    RunReport r;
    for (const std::string& file : svgs)
        if (fs::exists(file)) r.svgs.push_back(lines_of(file));
    const fs::path listing = fs::path(folder) / "listing.txt";
    if (fs::exists(listing)) r.listing = lines_of(listing.string());
    r.log = log.empty() ? "" : lines_of(log);
    return r;
}

}  // namespace zelhost::mat

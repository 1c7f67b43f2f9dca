#include "cli/Texts.h"

#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* Domain = "tuvra-cli";

// The catalogues lie at TUVRA_CLI_LOCALEDIR from the program's own folder
// (../share/locale when installed), so that the build tree and any prefix
// find their own.
std::string CatalogueFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return TUVRA_CLI_LOCALEDIR_ABSOLUTE;
    return (self.parent_path() / TUVRA_CLI_LOCALEDIR).lexically_normal().string();
}

} // namespace

void ReadMessageLocale()
{
    // LC_CTYPE too: gettext converts the catalogue to its character set.
    // LC_NUMERIC stays "C", so no number is written with a comma.
    setlocale(LC_MESSAGES, "");
    setlocale(LC_CTYPE, "");
    bindtextdomain(Domain, CatalogueFolder().c_str());
    bind_textdomain_codeset(Domain, "UTF-8");
}

const char* Tr(const char* english)
{
    return dgettext(Domain, english);
}

/*
 * Joins a help code straight onto the configured base address, adding no separator between them.
 */
#include "compat/HelpLinks.h"

#include "compat/HelpLinkSettings.h"

namespace HVX {
namespace Compat {

std::string HelpLink(const char* code)
{
    return std::string(Settings::HelpLinkBase) + code;
}

std::string SupportPageUrl()
{
    return Settings::SupportPageUrl;
}

}  // namespace Compat
}  // namespace HVX

// Kept apart from the rest of the library so the tests can link a copy of the
// checker that reads a policy file of their own.
#include "deploy/Policy.h"

#ifndef RIGSCOUT_POLICY_FILE
#error "RIGSCOUT_POLICY_FILE names the policy file of this build"
#endif

const char* HVX::Deploy::PolicyFilePath()
{
    return RIGSCOUT_POLICY_FILE;
}

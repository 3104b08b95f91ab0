# Every RIGSCOUT_* build setting, declared once with its documentation and checked
# before any folder uses it. Folders only read the settings; none declares its own.
# (The fuzz project forces a few of them before adding this tree; that stays there.)
# README.md, "Build settings", lists them for people.

function(rigscout_declare_build_settings)
  # --- Development switches ---------------------------------------------------
  option(RIGSCOUT_WERROR "Treat compiler warnings as errors" OFF)
  option(RIGSCOUT_BUILD_TESTS "Build the test suite" ON)
  option(RIGSCOUT_BUILD_BENCH "Build the benchmarks when Google Benchmark and spdlog are installed" ON)
  # The parts that need no Qt, curl or OpenSSL: the Windows build where only JsonCpp is at hand.
  option(RIGSCOUT_CORE_ONLY "Build logging, machine, compat and the checker only" OFF)
  set(RIGSCOUT_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address (ASan+UBSan) or thread")
  set_property(CACHE RIGSCOUT_SANITIZE PROPERTY STRINGS "" address thread)
  if(NOT RIGSCOUT_SANITIZE MATCHES "^(|address|thread)$")
    message(FATAL_ERROR "RIGSCOUT_SANITIZE must be empty, address or thread")
  endif()

  # --- Services (net/) ---------------------------------------------------------
  # Endpoints, tokens and the trusted set are fixed at build time. The service
  # addresses are empty by default: a build without one never attempts that service,
  # rather than failing against a host that does not exist and blaming the network.
  set(RIGSCOUT_PRODUCT_WEB_BASE "" CACHE STRING
      "Requirements download base (https, ends in /; empty: no download)")
  set(RIGSCOUT_PRODUCT_API_BASE "" CACHE STRING
      "Version check base (https, ends in /; empty: no version check)")
  set(RIGSCOUT_LOGGING_BASE "" CACHE STRING
      "Telemetry base (https, ends in /; empty: no telemetry)")
  set(RIGSCOUT_LIBRARY_TOKEN "HV|1000000000000001|" CACHE STRING
      "Requirements download token: two capitals, |, 16 digits, |")
  set(RIGSCOUT_VERSION_TOKEN "HV|100000000000002|" CACHE STRING
      "Version check token: two capitals, |, 15 digits, |")
  set(RIGSCOUT_TELEMETRY_TOKEN "100000000000003|00000000000000000000000000000000" CACHE STRING
      "Telemetry app token: the 15-digit application number, |, 32 lower-case hex digits")
  set(RIGSCOUT_TELEMETRY_APP_ID "100000000000003" CACHE STRING
      "Telemetry application number (15 digits, opens the telemetry app token)")
  set(RIGSCOUT_TRUSTED_CERTS "${PROJECT_SOURCE_DIR}/net/certs/trusted.pem" CACHE FILEPATH
      "PEM file whose certificates, in file order, are the only ones the tool trusts")
  # The maker's Ed25519 public key (openssl pkey -pubout). With it, a downloaded, cached or
  # working-directory database is read only when its detached signature verifies (fetched
  # beside the database; on disk, the file's name + ".sig"); the compiled-in copy is part
  # of the program and needs none.
  set(RIGSCOUT_DATABASE_PUBLIC_KEY "" CACHE FILEPATH
      "PEM file of the maker's Ed25519 public key that databases must be signed with (empty: no signatures)")

  # --- Links (compat/ and ui/) -------------------------------------------------
  # Help links of the verdicts: a short-link base ending with "/" (a five-digit code is
  # appended) and the support page, also linked from the saved page. Defaults stay on
  # reserved domains.
  set(RIGSCOUT_HELP_LINK_BASE "https://go.halvex.example/" CACHE STRING
      "Base address of the help short links (http or https, ends with /)")
  set(RIGSCOUT_SUPPORT_PAGE_URL "https://support.halvex.example/vesk" CACHE STRING
      "Address of the support page (http or https, no %)")
  set(RIGSCOUT_ORDER_VESK_URL "https://shop.halvex.example/" CACHE STRING "Headset shop start page (path /)")
  set(RIGSCOUT_ORDER_PC_URL "https://www.halvex.example/en-us/halvex-ready-pcs/" CACHE STRING
      "Page of recommended PCs (path /en-us/halvex-ready-pcs/)")
  set(RIGSCOUT_PRIVACY_POLICY_URL "https://www.halvex.example/privacy/" CACHE STRING "Privacy policy (path /privacy/)")
  set(RIGSCOUT_PRODUCT_PAGE_URL "https://www.halvex.example/vesk/" CACHE STRING "Headset product page (path /vesk/)")

  # --- Device identifier (machine/) ------------------------------------------
  # 16 bytes written as 32 hex digits. It must never change once chosen, or identifiers
  # of the same machine stop matching across builds.
  set(RIGSCOUT_DEVICE_ID_SALT "5f3a9c1e7b2d48a6c0e1f2937d4b6a85" CACHE STRING "Device identifier salt (32 hex digits)")

  # --- Machine-wide policy (deploy/) -----------------------------------------------
  # The JSON form read on Linux; Windows reads HKLM\Software\Policies\Halvex\Rigscout.
  set(RIGSCOUT_POLICY_FILE "/etc/rigscout/policy.json" CACHE STRING "Machine-wide policy file (absolute path)")

  # --- Checks --------------------------------------------------------------------
  # It lands in a C++ string literal.
  if(NOT RIGSCOUT_POLICY_FILE MATCHES "^/[A-Za-z0-9._/+-]+$")
    message(FATAL_ERROR "RIGSCOUT_POLICY_FILE must be an absolute path of letters, digits and ._/+-, "
                        "got \"${RIGSCOUT_POLICY_FILE}\"")
  endif()
  # One pattern for every address: they land in C++ string literals, rich text and
  # HTML attributes, so quotes, angle brackets, backslashes and blanks are out.
  set(url_chars "[A-Za-z0-9._~:/?#@!$&()*+,;=%-]+")
  foreach(var RIGSCOUT_PRODUCT_WEB_BASE RIGSCOUT_PRODUCT_API_BASE RIGSCOUT_LOGGING_BASE)
    # These carry the tokens: https only.
    if(NOT "${${var}}" STREQUAL "" AND NOT "${${var}}" MATCHES "^https://${url_chars}/$")
      message(FATAL_ERROR "${var} must be an https URL ending in /, got \"${${var}}\"")
    endif()
  endforeach()
  foreach(var RIGSCOUT_HELP_LINK_BASE RIGSCOUT_SUPPORT_PAGE_URL RIGSCOUT_ORDER_VESK_URL RIGSCOUT_ORDER_PC_URL
              RIGSCOUT_PRIVACY_POLICY_URL RIGSCOUT_PRODUCT_PAGE_URL)
    if(NOT "${${var}}" MATCHES "^https?://${url_chars}$")
      message(FATAL_ERROR "${var} must be an http(s) URL without blanks, quotes, angle brackets or "
                          "backslashes, got \"${${var}}\"")
    endif()
  endforeach()
  if(NOT RIGSCOUT_HELP_LINK_BASE MATCHES "/$")
    message(FATAL_ERROR "RIGSCOUT_HELP_LINK_BASE must end with /")
  endif()
  # The saved page fills its texts in one pass of %-placeholders after this address is
  # in it, so a "%2F" in the address would be taken for a placeholder.
  if(RIGSCOUT_SUPPORT_PAGE_URL MATCHES "%")
    message(FATAL_ERROR "RIGSCOUT_SUPPORT_PAGE_URL must not contain \"%\" (the saved page would read "
                        "\"%2F\" and the like as its own placeholders): write the character itself, "
                        "got \"${RIGSCOUT_SUPPORT_PAGE_URL}\"")
  endif()

  string(REPEAT "[0-9]" 14 digits14)
  if(NOT RIGSCOUT_LIBRARY_TOKEN MATCHES "^[A-Z][A-Z]\\|${digits14}[0-9][0-9]\\|$")
    message(FATAL_ERROR "RIGSCOUT_LIBRARY_TOKEN must look like XX|<16 digits>|")
  endif()
  if(NOT RIGSCOUT_VERSION_TOKEN MATCHES "^[A-Z][A-Z]\\|${digits14}[0-9]\\|$")
    message(FATAL_ERROR "RIGSCOUT_VERSION_TOKEN must look like XX|<15 digits>|")
  endif()
  if(NOT RIGSCOUT_TELEMETRY_APP_ID MATCHES "^[1-9]${digits14}$")
    message(FATAL_ERROR "RIGSCOUT_TELEMETRY_APP_ID must be a 15-digit number")
  endif()
  if(NOT RIGSCOUT_TELEMETRY_TOKEN MATCHES "^${RIGSCOUT_TELEMETRY_APP_ID}\\|[0-9a-f]+$")
    message(FATAL_ERROR "RIGSCOUT_TELEMETRY_TOKEN must be RIGSCOUT_TELEMETRY_APP_ID, |, 32 lower-case hex digits")
  endif()
  string(LENGTH "${RIGSCOUT_TELEMETRY_TOKEN}" telemetry_token_length)
  if(NOT telemetry_token_length EQUAL 48)
    message(FATAL_ERROR "RIGSCOUT_TELEMETRY_TOKEN must be 48 characters long")
  endif()
  if(NOT EXISTS "${RIGSCOUT_TRUSTED_CERTS}")
    message(FATAL_ERROR "RIGSCOUT_TRUSTED_CERTS: no such file ${RIGSCOUT_TRUSTED_CERTS}")
  endif()
  # The key goes into the program as its PEM text. An Ed25519 public key is always the same
  # 44-byte structure, so its base64 opens with the same 16 characters: anything else (an
  # RSA or EC key, a private key, a certificate, two keys) is refused here.
  set(database_key_pem "")
  if(NOT RIGSCOUT_DATABASE_PUBLIC_KEY STREQUAL "")
    if(NOT EXISTS "${RIGSCOUT_DATABASE_PUBLIC_KEY}" OR IS_DIRECTORY "${RIGSCOUT_DATABASE_PUBLIC_KEY}")
      message(FATAL_ERROR "RIGSCOUT_DATABASE_PUBLIC_KEY: no such file ${RIGSCOUT_DATABASE_PUBLIC_KEY}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${RIGSCOUT_DATABASE_PUBLIC_KEY}")
    file(READ "${RIGSCOUT_DATABASE_PUBLIC_KEY}" database_key_text)
    string(REPLACE "\r" "" database_key_text "${database_key_text}")
    string(STRIP "${database_key_text}" database_key_text)
    string(REPEAT "[A-Za-z0-9+/]" 43 key_base64)
    if(NOT database_key_text MATCHES
       "^-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA${key_base64}=\n-----END PUBLIC KEY-----$")
      message(FATAL_ERROR "RIGSCOUT_DATABASE_PUBLIC_KEY must hold one Ed25519 public key in PEM form "
                          "(openssl pkey -in maker.key -pubout), got ${RIGSCOUT_DATABASE_PUBLIC_KEY}")
    endif()
    set(database_key_pem "${database_key_text}\n")
    message(STATUS "Requirements database signatures: checked with ${RIGSCOUT_DATABASE_PUBLIC_KEY}")
  endif()
  set(RIGSCOUT_DATABASE_PUBLIC_KEY_PEM "${database_key_pem}" PARENT_SCOPE)

  string(LENGTH "${RIGSCOUT_DEVICE_ID_SALT}" salt_length)
  if(NOT RIGSCOUT_DEVICE_ID_SALT MATCHES "^[0-9a-fA-F]+$" OR NOT salt_length EQUAL 32)
    message(FATAL_ERROR "RIGSCOUT_DEVICE_ID_SALT must be 32 hexadecimal digits")
  endif()

  # --- Benchmarks --------------------------------------------------------------
  # A plain configure on a machine with only the build packages must work: the
  # benchmarks are left out, with one message, when a package they need is missing.
  set(bench_enabled OFF)
  if(RIGSCOUT_BUILD_BENCH AND NOT RIGSCOUT_CORE_ONLY)
    find_package(benchmark QUIET)
    find_package(spdlog QUIET)
    set(missing)
    if(NOT benchmark_FOUND)
      list(APPEND missing "Google Benchmark (benchmark)")
    endif()
    if(NOT spdlog_FOUND)
      list(APPEND missing "spdlog")
    endif()
    if(missing)
      list(JOIN missing " and " missing_text)
      message(STATUS "Benchmarks left out: ${missing_text} not found (scripts/deps.sh installs them)")
    else()
      set(bench_enabled ON)
    endif()
  endif()
  set(RIGSCOUT_BENCH_ENABLED ${bench_enabled} PARENT_SCOPE)
endfunction()

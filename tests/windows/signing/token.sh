# shellcheck shell=bash disable=SC2034 # the variables set here are the callers'
# Sourced after pki.sh by the tests that sign with a key in a token: a SoftHSM2 token made
# for the run, its signing key generated inside it (sensitive, never extractable), and a
# code-signing certificate of the test root over that key, requested through OpenSSL's
# pkcs11 engine so the key never leaves the token.
#
#   make_test_token DIR    the token's store and configuration in DIR (exports SOFTHSM2_CONF);
#                          sets token_module, token_pin, token_uri, token_access (the key's
#                          attributes as pkcs11-tool shows them); token.pem and
#                          token-chain.pem (leaf first) in $pki
#   unplug_test_token      the token is gone, as a pulled-out one is
#   plug_test_token        it is back

token_label="Rigscout Test Token"
token_object="Rigscout Signer"

# What make_test_token needs, each named on a line of its own; nothing when all is there.
token_tools_missing() {
  command -v softhsm2-util >/dev/null || echo "softhsm2-util (softhsm2)"
  command -v pkcs11-tool >/dev/null || echo "pkcs11-tool (opensc)"
  openssl engine pkcs11 >/dev/null 2>&1 || echo "OpenSSL's pkcs11 engine (libengine-pkcs11-openssl)"
  [ -n "$(softhsm_module)" ] || echo "the SoftHSM2 module libsofthsm2.so"
}

softhsm_module() {
  local candidate
  for candidate in /usr/lib/softhsm/libsofthsm2.so /usr/lib/*/softhsm/libsofthsm2.so; do
    [ -f "$candidate" ] && echo "$candidate" && return
  done
  return 0
}

make_test_token() {
  token_dir=$1
  mkdir -p "$token_dir"
  mkdir -m 700 "$token_dir/store"
  printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$token_dir/store" \
    >"$token_dir/softhsm2.conf"
  export SOFTHSM2_CONF=$token_dir/softhsm2.conf
  token_module=$(softhsm_module)
  # softhsm2-util and pkcs11-tool take the PINs only on their command lines (or from a
  # terminal): the token is made before anything is signed, and those processes are gone.
  token_pin=$(openssl rand -hex 12)
  softhsm2-util --init-token --free --label "$token_label" --pin "$token_pin" --so-pin "$(openssl rand -hex 12)" \
    >"$token_dir/init.log" 2>&1 || return 1
  pkcs11-tool --module "$token_module" --token-label "$token_label" --login --pin "$token_pin" \
    --keypairgen --key-type rsa:3072 --label "$token_object" --id 01 --usage-sign --sensitive \
    >"$token_dir/keygen.log" 2>&1 || return 1
  token_access=$(pkcs11-tool --module "$token_module" --token-label "$token_label" --login --pin "$token_pin" \
    --list-objects --type privkey 2>/dev/null | sed -n 's/^ *Access: *//p')
  token_uri="pkcs11:token=${token_label// /%20};object=${token_object// /%20}"
  # The request is signed inside the token; the engine takes the PIN from a pipe.
  printf 'openssl_conf = conf\n[conf]\nengines = engines\n[engines]\npkcs11 = pkcs11\n[pkcs11]\nMODULE_PATH = %s\n' \
    "$token_module" >"$token_dir/openssl.cnf"
  OPENSSL_CONF=$token_dir/openssl.cnf openssl req -new -engine pkcs11 -keyform engine -key "$token_uri" \
    -passin file:/dev/fd/3 -subj "/O=Rigscout Test/CN=Rigscout Test Token Signer" -out "$token_dir/token.csr" \
    </dev/null >"$token_dir/csr.log" 2>&1 3<<<"$token_pin" || return 1
  openssl x509 -req -in "$token_dir/token.csr" -CA "$pki/root.pem" -CAkey "$pki/root.key" \
    -set_serial "0x$(openssl rand -hex 8)" -days 30 \
    -extfile <(printf '%b' "${leaf}keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n") \
    -out "$pki/token.pem" 2>/dev/null || return 1
  cat "$pki/token.pem" "$pki/root.pem" >"$pki/token-chain.pem"
}

unplug_test_token() { mv "$token_dir/store" "$token_dir/unplugged" && mkdir -m 700 "$token_dir/store"; }
plug_test_token() { rmdir "$token_dir/store" && mv "$token_dir/unplugged" "$token_dir/store"; }

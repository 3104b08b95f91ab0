# Sourced by the scripts that sign with certificates of their own making: a test root, a
# code-signing certificate under it, a time-stamping root with its TSA certificate, and an
# RFC 3161 service on 127.0.0.1 answered by `openssl ts -reply` (tsa_server.py).
#
#   pki=DIR; make_test_pki        root.pem/.key, signer.pem/.key, signer-chain.pem (leaf
#                                 first), tsa-root.pem, tsa.pem/.key in DIR
#   start_test_tsa LOGDIR         sets tsa_pid and tsa_url; the service stops by itself
#                                 after 900 s, or when the caller kills tsa_pid
pki_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# certify NAME SUBJECT CA EXTENSIONS [DAYS]: NAME.key and NAME.pem, signed by CA (.pem, .key).
certify() {
  openssl req -new -newkey rsa:2048 -nodes -keyout "$pki/$1.key" -subj "$2" 2>/dev/null |
    openssl x509 -req -CA "$pki/$3.pem" -CAkey "$pki/$3.key" -set_serial "0x$(openssl rand -hex 8)" -days "${5:-30}" \
      -extfile <(printf '%b' "$4") -out "$pki/$1.pem" 2>/dev/null
}
root_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/$1.key" -out "$pki/$1.pem" -subj "$2" -days 30 \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
leaf='basicConstraints=critical,CA:FALSE\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n'

make_test_pki() {
  mkdir -p "$pki"
  root_ca root "/CN=Rigscout Test Root"
  certify signer "/O=Rigscout Test/CN=Rigscout Test Signer" root \
    "${leaf}keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"
  root_ca tsa-root "/CN=Rigscout Test Time-Stamping Root"
  certify tsa "/O=Rigscout Test/CN=Rigscout Test TSA" tsa-root \
    "${leaf}keyUsage=critical,digitalSignature,nonRepudiation\nextendedKeyUsage=critical,timeStamping\n"
  cat "$pki/signer.pem" "$pki/root.pem" >"$pki/signer-chain.pem"
  echo 01 >"$pki/serial"
}

start_test_tsa() {
  local log=$1
  rm -f "$log/tsa.port"
  SIGNING_TSA_DIR=$pki python3 "$pki_here/tsa_server.py" "$pki_here/tsa.cnf" "$log/tsa.port" 900 2>"$log/tsa.log" &
  tsa_pid=$!
  for _ in $(seq 200); do
    [ -s "$log/tsa.port" ] && break
    sleep 0.05
  done
  [ -s "$log/tsa.port" ] || {
    cat "$log/tsa.log" >&2
    echo "the time-stamping service did not start" >&2
    return 1
  }
  tsa_url="http://127.0.0.1:$(cat "$log/tsa.port")/"
}

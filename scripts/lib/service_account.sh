# Bash function (source this file) that writes a Google service-account key file with a fresh RSA
# key. The service needs readable credentials to start; such a file lets it start where no real
# ones are at hand, and translation then fails until real credentials are named.
#
#   write_service_account FILE [TOKEN_URI]   TOKEN_URI defaults to Google's own token address

write_service_account() {
  local file=$1 token_uri=${2:-https://oauth2.googleapis.com/token} key
  key=$(openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 2>/dev/null)
  # JSON text: the key's line ends written as \n.
  key=$(printf '%s\n' "$key" | awk '{printf "%s\\n", $0}')
  (umask 077; cat > "$file" <<JSON
{
  "type": "service_account",
  "project_id": "norvo-local",
  "private_key_id": "local",
  "private_key": "$key",
  "client_email": "norvo-local@norvo-local.iam.gserviceaccount.com",
  "client_id": "0",
  "token_uri": "$token_uri"
}
JSON
  )
}

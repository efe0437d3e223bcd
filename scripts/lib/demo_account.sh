# Seeds a verified demo account into the local database once, so that a newcomer can sign in
# without e-mail. Its random password is printed only when the account is created; it is stored
# nowhere but as its bcrypt hash.
#
#   ensure_demo_account DBDIR   (the database "norvo" of the MariaDB in DBDIR; mariadb.sh loaded)
demo_email=demo@norvo.local

ensure_demo_account() {
  local dbdir=$1
  local exists
  exists=$(mariadb_sql "$dbdir" norvo -N -e "SELECT COUNT(*) FROM norvo_customers WHERE email = '$demo_email'")
  [[ $exists == 0 ]] || return 0
  # Upper- and lower-case letters and a digit, as the password rule asks.
  local password hash
  password="Demo-$(openssl rand -hex 6)-Xy7"
  hash=$(DEMO_PASSWORD=$password python3 -W ignore -c '
import crypt, os
print(crypt.crypt(os.environ["DEMO_PASSWORD"], crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1024)))')
  [[ $hash == '$2'* ]] || { echo "could not hash the demo password" >&2; return 1; }
  mariadb_sql "$dbdir" norvo <<SQL
INSERT INTO norvo_customers (email, password, first_name, last_name, role, provider, is_active,
  email_verified, lang, created_at, updated_at)
VALUES ('$demo_email', '$hash', 'Demo', 'User', 'user', 'local', 1, 1, 'en', NOW(6), NOW(6));
SQL
  echo "Created the demo account $demo_email with the password $password (shown only now)"
}

-- POST /api/v1/public/auth/login with the bench account.
wrk.method = "POST"
wrk.path = "/api/v1/public/auth/login"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"email":"bench@shop.test","password":"Password123"}'

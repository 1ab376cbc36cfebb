// A till's program against the client types openapi-typescript made from the
// service's own description: it posts a receipt and reads the verdict.
import type { paths } from "./varnolo-service";

declare const process: { argv: string[] };

type Receipts = paths["/v1/receipts"]["post"];
type Receipt = Receipts["requestBody"]["content"]["application/json"];
type Printed = Receipts["responses"]["200"]["content"]["application/json"];

export async function sell(base: string, token: string, key: string, receipt: Receipt): Promise<Printed> {
  const answer = await fetch(`${base}/v1/receipts`, {
    method: "POST",
    headers: {
      Authorization: `Bearer ${token}`,
      "Idempotency-Key": key,
      "Content-Type": "application/json",
    },
    body: JSON.stringify(receipt),
  });
  if (answer.status !== 200) throw new Error(`the receipt was answered ${answer.status}`);
  return (await answer.json()) as Printed;
}

const receipt: Receipt = { lines: [{ quantity: 2, price: 10.5, name: "Milk" }], paid: 50 };
const [base, token, key] = process.argv.slice(2);
sell(base, token, key, receipt).then((printed) => {
  const registered: boolean | null | undefined = printed.registered;
  console.log(`registered: ${registered}; ${printed.verdict}`);
});

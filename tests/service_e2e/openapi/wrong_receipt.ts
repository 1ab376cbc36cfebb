// Must not type-check: a price given as text.
import type { paths } from "./varnolo-service";

type Receipt = paths["/v1/receipts"]["post"]["requestBody"]["content"]["application/json"];
export const receipt: Receipt = { lines: [{ quantity: 1, price: "ten" }] };
